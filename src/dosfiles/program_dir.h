// The module directory (the program's directory of the DOS original), as a
// DOS path ending in a backslash.
#ifndef QUOXCFG_DOSFILES_PROGRAM_DIR_H_
#define QUOXCFG_DOSFILES_PROGRAM_DIR_H_

#include <string>

#include "textutil/string255.h"

namespace dosfiles {

// The module's own program, which the launcher starts in the module
// directory: found there in any case of letters.
inline constexpr char kModuleProgramName[] = "Zembrel.EXE";

// The module directory through the drive map: the one named by the operator
// (SetModuleDirectory), else the real directory of the executable (from
// /proc/self/exe, links followed) when it holds the module's program, else
// the working directory when that holds it, else the executable's directory
// after all. A directory is cut at the last separator: the binary's own name
// plays no part, so that one under any other name finds its directory too.
textutil::String255 ProgramDirectory();

// The module's directory as a host path, as the operator named it (on the
// command line or in the environment); "" to find it as above.
void SetModuleDirectory(const std::string& host_dir);

// Why the module directory cannot be used, or "" when it can: it must lie on
// a mapped drive and fit a stored directory, or the settings file, the
// launcher and the auto deletion would all name some other directory.
std::string ProgramDirectoryProblem();

// What the search for the module directory found, for a caller that says
// so rather than stop (the status).
struct ModuleDirectoryFound {
  std::string host_dir;  // the directory taken, ending in a slash; "" for none
  bool named = false;    // by the operator (SetModuleDirectory)
  bool holds_module_program = false;
  std::string working_directory;  // looked at too when neither held it, else ""
};
ModuleDirectoryFound FindModuleDirectory();

// Whether the host directory holds the module's program as a regular file,
// its name in any case of letters.
bool HoldsModuleProgram(const std::string& host_dir);

// Test seam: the host path that stands for /proc/self/exe ("" for the real).
void SetProgramPathForTest(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_PROGRAM_DIR_H_
