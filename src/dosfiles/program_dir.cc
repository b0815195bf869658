#include "dosfiles/program_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosfiles/dos_path.h"
#include "host/host_calls.h"
#include "host/host_dir.h"
#include "host/host_path.h"
#include "textutil/text_helpers.h"

namespace dosfiles {

namespace {

std::string g_program_path_for_test;  // empty: the running executable
std::string g_module_dir;             // empty: found from the executable and the working directory

using host::RealPath;
using host::WorkingDirectory;

bool IsDirectory(const std::string& path) {
  host::HostDir dir;
  return !host::OpenHostDirectory(path, &dir);
}

// A regular file at `place`, perhaps through links the link rule follows:
// what lies behind another user's link is not looked at, so that whether a
// file of root's is there does not show.
bool IsRegularFile(const host::HostPlace& place) {
  host::HostPlace end = place;
  if (place.exists && S_ISLNK(place.st.st_mode) && host::FollowTrustedLinks(place, &end))
    return false;
  return end.exists && S_ISREG(end.st.st_mode);
}

// A host directory with the slash a directory name ends in.
std::string WithSlash(std::string dir) { return dir.ends_with('/') ? dir : dir + "/"; }

// Where the module directory was found, and how.
struct Found {
  enum Origin { kNamed, kExecutable, kWorkingDirectory, kNeither } origin = kNeither;
  std::string host_dir;  // ends in a slash; "" when there is none
  std::string cwd;       // the working directory searched too, for kNeither
};

Found Find() {
  if (!g_module_dir.empty()) {
    std::string dir = RealPath(g_module_dir);
    return {Found::kNamed, !dir.empty() && IsDirectory(dir) ? WithSlash(dir) : "", ""};
  }
  std::string program =
      g_program_path_for_test.empty() ? host::ExecutablePath() : RealPath(g_program_path_for_test);
  std::string program_dir = program.empty() ? "" : program.substr(0, program.find_last_of('/') + 1);
  if (!program_dir.empty() && HoldsModuleProgram(program_dir)) {
    return {Found::kExecutable, program_dir, ""};
  }
  // Installed on the PATH, the program is started from the module's
  // directory, as its DOS original was.
  std::string cwd = WorkingDirectory();
  if (!cwd.empty() && HoldsModuleProgram(cwd))
    return {Found::kWorkingDirectory, WithSlash(cwd), ""};
  return {Found::kNeither, program_dir, cwd.empty() ? "" : WithSlash(cwd)};
}

// The search reads two directories, one of them perhaps /usr/bin; it is made
// again only when what it depends on changed.
const Found& FindOnce() {
  static std::string key;
  static Found found;
  std::string now = g_module_dir + '\0' + g_program_path_for_test + '\0' + WorkingDirectory();
  if (now != key || key.empty()) {
    key = now;
    found = Find();
  }
  return found;
}

std::string DosDirectoryOf(const std::string& host_dir) {
  std::string dos = HostToDosPath(host_dir == "/" ? "/" : host_dir.substr(0, host_dir.size() - 1));
  if (!dos.empty() && !dos.ends_with('\\')) dos += '\\';
  return dos;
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

// The notes on drives the configuration or a variable meant to map and did
// not: the one meant for this directory may be among them.
std::string Unmapped() {
  std::string text;
  for (const std::string& note : UnmappedDriveNotes()) text += (text.empty() ? "" : "; ") + note;
  return text.empty() ? "" : " (" + text + ")";
}

std::string Described(const Found& found) {
  switch (found.origin) {
    case Found::kNamed:
      return "the module directory " + found.host_dir;
    case Found::kWorkingDirectory:
      return "the working directory " + found.host_dir + " (it holds " + kModuleProgramName + ")";
    case Found::kExecutable:
    case Found::kNeither:
      break;
  }
  return "the program's directory " + found.host_dir;
}

}  // namespace

bool HoldsModuleProgram(const std::string& host_dir) {
  host::HostDir dir;
  std::vector<std::string> names;
  if (host::OpenHostDirectory(host_dir, &dir) ||
      host::ListDirectory(dir.fd(), &names, dir.path().c_str()) != 0)
    return false;
  for (const std::string& name : names) {
    if (!textutil::EqualIgnoringCase(name, kModuleProgramName)) continue;
    host::HostPlace place;
    if (!host::LookAt(dir, name, &place) && IsRegularFile(place)) return true;
  }
  return false;
}

textutil::String255 ProgramDirectory() {
  const Found& found = FindOnce();
  return textutil::String255(found.host_dir.empty() ? "\\" : DosDirectoryOf(found.host_dir));
}

std::string ProgramDirectoryProblem() {
  const Found& found = FindOnce();
  if (found.host_dir.empty() && found.origin == Found::kNamed)
    return "the module directory " + g_module_dir + " (--module-dir) is not a directory";
  if (found.host_dir.empty()) return "cannot find the program's own file";
  std::string dos = DosDirectoryOf(found.host_dir);
  if (dos.empty() && UnderAMappedDrive(found.host_dir)) {
    return Described(found) +
           " has a name with no DOS form (code page 437); use a directory that has one";
  }
  if (dos.empty() && found.origin == Found::kNeither) {
    return Described(found) + " is on no DOS drive, and neither it nor the working directory " +
           found.cwd + " holds " + kModuleProgramName +
           "; start quoxcfg in the module's directory, " + kMapHint + Unmapped();
  }
  if (dos.empty()) return Described(found) + " is on no DOS drive; " + kMapHint + Unmapped();
  if (dos.size() > textutil::String255::kMaxLength) {
    return Described(found) + " is too long for a DOS path";
  }
  return "";
}

ModuleDirectoryFound FindModuleDirectory() {
  const Found& found = FindOnce();
  ModuleDirectoryFound result{found.host_dir, found.origin == Found::kNamed, false, ""};
  result.holds_module_program = !found.host_dir.empty() && HoldsModuleProgram(found.host_dir);
  if (found.origin == Found::kNeither) result.working_directory = found.cwd;
  return result;
}

void SetModuleDirectory(const std::string& host_dir) { g_module_dir = host_dir; }

void SetProgramPathForTest(const std::string& host_path) { g_program_path_for_test = host_path; }

}  // namespace dosfiles
