// The launcher QUOX.BAT and the maintenance call (launcher.cc), and the end
// of an install: the announcement question and the success text.
#ifndef QUOXCFG_INSTALLER_LAUNCHER_H_
#define QUOXCFG_INSTALLER_LAUNCHER_H_

#include "textutil/string255.h"

namespace installer {

using textutil::String255;

// After the launcher and the entry: the maintenance file, the announcement
// question and the end.
[[noreturn]] void FinishInstall();

struct SplitDir {
  String255 drive;  // "C:" when the directory holds a colon, else empty
  String255 path;   // the rest, without its leading backslash
};
SplitDir SplitDirectory(const String255& directory);
// Writes HostDir + "QUOX.BAT" afresh from HostDir and ProgramDir; sets the
// four split pieces of the state.
void WriteLauncherBatch();
// Appends "call quox.bat /M" to HostDir + "MAINT.BAT", creating it when
// missing, unless a line that is not a comment already calls the launcher.
void AddMaintenanceCall();

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_LAUNCHER_H_
