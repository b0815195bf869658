#include "dosfiles/program_dir.h"

#include <limits.h>
#include <stdlib.h>

#include "dosfiles/dos_path.h"

namespace dosfiles {

namespace {

std::string g_program_path_for_test;  // empty: the running executable

std::string RealProgramPath() {
  const std::string& link =
      g_program_path_for_test.empty() ? "/proc/self/exe" : g_program_path_for_test;
  char real[PATH_MAX];
  return ::realpath(link.c_str(), real) != nullptr ? real : "";
}

// Whether the host directory, or one above it, lies on a mapped drive: then
// a directory without a DOS path has a name that DOS cannot write.
bool UnderAMappedDrive(std::string host_dir) {
  while (!host_dir.empty()) {
    if (!HostToDosPath(host_dir).empty()) return true;
    if (host_dir == "/") return false;
    host_dir = host_dir.substr(0, host_dir.find_last_of('/', host_dir.size() - 2) + 1);
  }
  return false;
}

}  // namespace

std::string DirectoryOfProgramPath(std::string_view dos_path) {
  size_t backslash = dos_path.find_last_of('\\');
  if (backslash == std::string_view::npos) return "\\";
  return std::string(dos_path.substr(0, backslash + 1));
}

textutil::String255 ProgramDirectory() {
  return textutil::String255(DirectoryOfProgramPath(HostToDosPath(RealProgramPath())));
}

std::string ProgramDirectoryProblem() {
  std::string host = RealProgramPath();
  if (host.empty()) return "cannot find the program's own file";
  std::string host_dir = host.substr(0, host.find_last_of('/') + 1);
  std::string dos = HostToDosPath(host);
  if (dos.empty() && UnderAMappedDrive(host_dir)) {
    return "the program's directory " + host_dir +
           " has a name with no DOS form (code page 437); move quoxcfg to a directory that has one";
  }
  if (dos.empty()) {
    return "the program's directory " + host_dir +
           " is on no DOS drive; map one with QUOXCFG_DRIVE_<letter>=<host directory>";
  }
  if (DirectoryOfProgramPath(dos).size() > textutil::String255::kMaxLength) {
    return "the program's directory " + host_dir + " is too long for a DOS path";
  }
  return "";
}

void SetProgramPathForTest(const std::string& host_path) { g_program_path_for_test = host_path; }

}  // namespace dosfiles
