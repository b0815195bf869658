// The uninstall command (uninstall_command.cc): 3RDPARTY.DAT and MAINT.BAT
// rewritten without the module's lines, then the auto deletion question.
#ifndef QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_
#define QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_

#include <string>

namespace installer {

// Returns to the menu (when nothing was found, or the auto deletion is
// declined) or ends the program after the auto deletion.
void UninstallCommand();
// Replaces `source` by a copy without the lines that name the module (and,
// with drop_following, without the line after each run of them), written
// through `copy`. Lines are copied whole. Sets EntryFound.
void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_
