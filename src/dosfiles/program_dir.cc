#include "dosfiles/program_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "dosfiles/dos_path.h"

namespace dosfiles {

namespace {

std::string g_program_path_for_test;  // empty: the running executable
std::string g_module_dir;             // empty: the executable's own directory

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? real : "";
}

// The program's file, or a name in the module directory standing in for it:
// only its directory counts.
std::string RealProgramPath() {
  if (!g_module_dir.empty()) {
    std::string dir = RealPath(g_module_dir);
    struct stat st;
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return (dir == "/" ? "" : dir) + "/QUOXCFG.EXE";
  }
  return RealPath(g_program_path_for_test.empty() ? "/proc/self/exe" : g_program_path_for_test);
}

// How the operator can put the module directory within DOS's reach.
constexpr char kMapHint[] =
    "map its drive with QUOXCFG_DRIVE_<letter>=<host directory> or --dosbox-conf FILE, or "
    "name the module directory with --module-dir DIR (QUOXCFG_MODULE_DIR)";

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
  if (host.empty() && !g_module_dir.empty())
    return "the module directory " + g_module_dir + " (--module-dir) is not a directory";
  if (host.empty()) return "cannot find the program's own file";
  std::string host_dir = host.substr(0, host.find_last_of('/') + 1);
  const std::string what =
      g_module_dir.empty() ? "the program's directory " : "the module directory ";
  std::string dos = HostToDosPath(host);
  if (dos.empty() && UnderAMappedDrive(host_dir)) {
    return what + host_dir +
           " has a name with no DOS form (code page 437); use a directory that has one";
  }
  if (dos.empty()) return what + host_dir + " is on no DOS drive; " + kMapHint;
  if (DirectoryOfProgramPath(dos).size() > textutil::String255::kMaxLength) {
    return what + host_dir + " is too long for a DOS path";
  }
  return "";
}

void SetModuleDirectory(const std::string& host_dir) { g_module_dir = host_dir; }

void SetProgramPathForTest(const std::string& host_path) { g_program_path_for_test = host_path; }

}  // namespace dosfiles
