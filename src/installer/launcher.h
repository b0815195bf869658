// The launcher QUOX.BAT and the maintenance call (launcher.cc), and the end
// of an install: the announcement question and the success text.
#ifndef QUOXCFG_INSTALLER_LAUNCHER_H_
#define QUOXCFG_INSTALLER_LAUNCHER_H_

#include <string>
#include <vector>

#include "textutil/string255.h"

namespace installer {

using textutil::String255;
struct InstallerState;

// After the launcher and the entry: the maintenance file, the announcement
// question (unless `ask_to_announce` is false) and the end. The parts in
// `written`, when given, are named before the success text: the install
// found the module partly in place and wrote those.
[[noreturn]] void FinishInstall(InstallerState& state, bool ask_to_announce = true,
                                const std::vector<std::string>& written = {});

struct SplitDir {
  String255 drive;  // "C:" when the directory holds a colon, else empty
  String255 path;   // the rest, without its leading backslash
};
SplitDir SplitDirectory(const String255& directory);
// Writes HostDir + "QUOX.BAT" afresh from HostDir and ProgramDir.
void WriteLauncherBatch(InstallerState& state);
// Appends "call quox.bat /M" to HostDir + "MAINT.BAT", creating it when
// missing, unless a line that is not a comment already calls the launcher.
void AddMaintenanceCall(InstallerState& state);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_LAUNCHER_H_
