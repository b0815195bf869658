// The directory of the running program, as a DOS path ending in a backslash.
#ifndef QUOXCFG_DOSFILES_PROGRAM_DIR_H_
#define QUOXCFG_DOSFILES_PROGRAM_DIR_H_

#include <string>
#include <string_view>

#include "textutil/string255.h"

namespace dosfiles {

// The real directory of the executable (from /proc/self/exe, links followed)
// through the drive map, cut at the last separator: the binary's own name
// plays no part, so that one under any other name finds its directory too.
// A module directory named by the operator stands in for it.
textutil::String255 ProgramDirectory();

// The module's directory as a host path, for a program that lives elsewhere
// (on the PATH); "" for the executable's own directory.
void SetModuleDirectory(const std::string& host_dir);

// Why the program's directory cannot be used, or "" when it can: it must lie
// on a mapped drive and fit a stored directory, or the settings file, the
// launcher and the auto deletion would all name some other directory.
std::string ProgramDirectoryProblem();

// The directory part of a DOS program path, cut at the last backslash, with a
// backslash at the end ("" gives "\").
std::string DirectoryOfProgramPath(std::string_view dos_path);

// Test seam: the host path that stands for /proc/self/exe ("" for the real).
void SetProgramPathForTest(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_PROGRAM_DIR_H_
