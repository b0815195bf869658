// The auto deletion of the module's files (auto_delete.cc).
#ifndef QUOXCFG_INSTALLER_AUTO_DELETE_H_
#define QUOXCFG_INSTALLER_AUTO_DELETE_H_

#include <string_view>

namespace installer {

// The auto deletion question; returns when declined, else ends the program.
void AutoDelete();
// "Deleting "name"....", the deletion, "Ok!". An entry of that name that
// cannot be deleted stops the program with a run-time error before the "Ok!".
void DeleteWithReport(std::string_view name);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_AUTO_DELETE_H_
