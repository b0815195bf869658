// The auto deletion of the module's files (auto_delete.cc).
#ifndef QUOXCFG_INSTALLER_AUTO_DELETE_H_
#define QUOXCFG_INSTALLER_AUTO_DELETE_H_

#include <string_view>

namespace installer {

struct InstallerState;

// The auto deletion question; returns when declined, else deletes the
// module's files in ProgramDir and the launcher in HostDir and ends the
// program.
void AutoDelete(InstallerState& state);
// "Deleting "name"....", the deletion, "Ok!". An entry of that name that
// cannot be deleted stops the program with a run-time error before the "Ok!".
void DeleteWithReport(const InstallerState& state, std::string_view name);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_AUTO_DELETE_H_
