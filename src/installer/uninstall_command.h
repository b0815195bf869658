// The uninstall command (uninstall_command.cc): 3RDPARTY.DAT and MAINT.BAT
// rewritten without the module's lines, then the auto deletion question.
#ifndef QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_
#define QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_

#include <string>

#include "installer/module_lines.h"

namespace installer {

struct InstallerState;

// Returns to the menu (when nothing was found, or the auto deletion is
// declined) or ends the program after the auto deletion.
void UninstallCommand(InstallerState& state);
// Replaces `source`, LORD's `file`, by a copy without the module's lines
// (module_lines.h: our entries' two lines, our calls), written through
// `copy` with the state's reader and hold files; every other line is copied
// whole. True when it held one of ours.
bool FilterEntryLines(InstallerState& state, const std::string& source, const std::string& copy,
                      LordFile file);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_UNINSTALL_COMMAND_H_
