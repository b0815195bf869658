// The install command (install_command.cc): the LORD directory asked for
// until LORD.EXE is found, the checks before the first change, the launcher
// and the entry; and the inspection of which parts of the module are in
// place, which changes nothing.
#ifndef QUOXCFG_INSTALLER_INSTALL_COMMAND_H_
#define QUOXCFG_INSTALLER_INSTALL_COMMAND_H_

#include <string>
#include <vector>

#include "textutil/string255.h"

namespace installer {

using textutil::String255;
struct InstallerState;

// Cursor to column 1, row 10; HostDir := the settings' answer, else
// "C:\LORD\" or, when the settings file is there, its first line as stored
// (unless that names a third user's directory: then the default stays and
// remembered_dir_refused is set).
void LoadHostDir(InstallerState& state);
// Returns to the menu when the LORD tree is not ready for the entry; ends the
// program otherwise. With the settings' only_missing, a module listed
// already is no refusal: the parts that are missing are written, and
// nothing else.
void InstallCommand(InstallerState& state);

// Which parts of the module are in place in the LORD directory of HostDir
// (set by LoadHostDir), read without changing anything.
struct Inspection {
  bool lord_program = false;      // LORD.EXE
  bool module_list = false;       // 3RDPARTY.DAT
  bool entry = false;             // a line of 3RDPARTY.DAT that lists the module
  bool launcher = false;          // QUOX.BAT
  bool maintenance_call = false;  // a line of MAINT.BAT that runs the launcher
  bool settings = false;          // QUOXCFG.CFG in the program's directory
  // Temporaries that a run stopped by a kill left (DOS names): the next
  // install or uninstall removes them.
  std::vector<std::string> temporaries;
};
// The parts an install writes, from the module list on: what an install
// asks of them. LORD.EXE and the temporaries are left out.
Inspection InspectInstall(InstallerState& state);
// Everything, for the status: LORD.EXE, the parts, then the temporaries.
Inspection InspectForStatus(InstallerState& state);

// The temporaries of the program's that a stopped run left in the LORD
// directory and the program's directory (DOS names, plain concatenation).
std::vector<std::string> TemporariesLeft(const std::string& lord_dir,
                                         const std::string& program_dir);

// For an install of only what is missing: true when nothing is, that is,
// the module's program is in the program's directory and every part
// InspectInstall looks for is in place in HostDir (set by LoadHostDir).
// Changes nothing.
bool NothingIsMissing(InstallerState& state);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_INSTALL_COMMAND_H_
