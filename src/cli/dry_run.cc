#include "cli/dry_run.h"

#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/mirror.h"
#include "cli/subcommands.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "installer/module_files.h"
#include "runtime/pending_error.h"
#include "textutil/string255.h"

extern char** environ;

namespace cli {

namespace {

namespace inst = installer;

// The DOS directory part of a name formed by plain concatenation, with what
// follows it.
std::pair<std::string, std::string> SplitDosName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos && name.size() >= 2 && name[1] == ':') cut = 1;
  if (cut == std::string::npos) return {"", name};
  return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

// The names the commands may read, write or delete, the temporary copies
// included, grouped by the host directory they lie in (held open as the
// look-up reached it): one directory named two ways (C:\LORD\ and \LORD\)
// is one directory.
struct Group {
  dosfiles::HostDir dir;
  std::vector<std::string> names;
};
using Groups = std::map<std::string, Group>;
void AddFiles(Groups* groups, const std::string& directory, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    auto [dir, base] = SplitDosName(directory + file);
    dosfiles::HostPlace place;
    // A directory that is not there is not there in the copy either.
    if (dosfiles::LookUpDosName(dir.empty() ? "." : dir, dosfiles::PathUse::kExisting, &place) ||
        !place.name.empty())
      continue;
    Group& group = (*groups)[place.dir.path()];
    group.dir = place.dir;
    group.names.push_back(base);
  }
}

// Two files of the scratch directory, this program's own.
bool SameContent(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  char ba[1 << 16], bb[1 << 16];
  while (same) {
    size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    if (na == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

// One unified diff from `diff`, with DOS names for labels.
bool PrintDiff(const std::string& old_label, const std::string& old_path,
               const std::string& new_label, const std::string& new_path) {
  std::fflush(stdout);
  const char* argv[] = {"diff",           "-u",
                        "--label",        old_label.c_str(),
                        "--label",        new_label.c_str(),
                        old_path.c_str(), new_path.c_str(),
                        nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "diff", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

int OpenUp(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) ::chmod(path, 0700);
  return 0;
}

void RemoveScratch(const std::string& scratch) {
  ::nftw(scratch.c_str(), OpenUp, 16, FTW_PHYS);
  ::nftw(scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/quoxcfg-dry-run.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return ::mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : "";
}

bool MakeMirror(Mirror* mirror, const Options& options, const textutil::String255& program_dir) {
  const std::string lord_dir = StartingLordDirectory(options, program_dir).str();
  Groups groups;
  AddFiles(&groups, lord_dir,
           {inst::kLordProgramName, inst::kModuleListName, inst::kModuleListCopy,
            inst::kMaintenanceName, inst::kMaintenanceCopy, "MAINT.$$$", inst::kNewsName,
            inst::kBarName, inst::kBarCopy, inst::kLauncherName, "QUOX.$$$"});
  std::vector<std::string> module_files(std::begin(inst::kModuleFiles),
                                        std::end(inst::kModuleFiles));
  module_files.push_back("QUOXCFG.$$$");
  AddFiles(&groups, program_dir.str(), module_files);
  for (const auto& [path, group] : groups) {
    if (!mirror->AddNames(group.dir, group.names)) return false;
  }
  return mirror->AddRoots() && mirror->KeepBefore();
}

// The diffs of what the command did to the copies, by DOS name: each
// watched copy as it was before the command and as it is now, where either
// is a file this user can read.
bool PrintChanges(const Mirror& mirror) {
  struct Change {
    std::string dos_name, old_path, new_path;
  };
  std::vector<Change> changes;
  for (const Watched& file : mirror.watched()) {
    const std::string now = IsReadableCopy(file.copy) ? file.copy : "";
    if (file.before.empty() && now.empty()) continue;
    if (file.before.empty() || now.empty() || !SameContent(file.before, now))
      changes.push_back({file.dos_name, file.before, now});
  }
  for (const Watched& file : mirror.Created()) changes.push_back({file.dos_name, "", file.copy});
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.dos_name < b.dos_name; });
  for (const Change& c : changes) {
    const std::string old_label = c.old_path.empty() ? "/dev/null" : c.dos_name;
    const std::string new_label = c.new_path.empty() ? "/dev/null" : c.dos_name;
    if (!PrintDiff(old_label, c.old_path.empty() ? "/dev/null" : c.old_path, new_label,
                   c.new_path.empty() ? "/dev/null" : c.new_path))
      return false;
  }
  return true;
}

// The command on the copies; the exit code as for RunDryRun.
int RunOnCopies(const Options& options, const textutil::String255& program_dir) {
  const std::string scratch = ScratchDirectory();
  if (scratch.empty()) {
    std::fprintf(stderr, "quoxcfg: cannot make a scratch directory for the dry run: %s\n",
                 std::strerror(errno));
    return kExitCannotStart;
  }
  Mirror mirror;
  if (!mirror.Open(scratch) || !MakeMirror(&mirror, options, program_dir)) {
    std::fprintf(stderr, "quoxcfg: dry run: %s\n", mirror.error.c_str());
    RemoveScratch(scratch);
    return kExitCannotStart;
  }
  mirror.Seal();
  dosfiles::MirrorDriveMap(mirror.prefix());
  // What the command says of where it looked names the host's files, not
  // their copies.
  dosfiles::ShowHostPathsWithout(mirror.prefix());
  const Ending ending = RunSubcommand(options, program_dir, stderr);
  const bool printed = PrintChanges(mirror);
  std::fflush(stdout);
  if (const std::string line = EndLineOf(options, ending); !line.empty())
    std::fprintf(stderr, "quoxcfg: %s\n", line.c_str());
  dosfiles::ShowHostPathsWithout("");
  RemoveScratch(scratch);
  if (!printed) {
    std::fprintf(stderr, "quoxcfg: dry run: cannot run diff to show the changes\n");
    return kExitCannotStart;
  }
  return ending.exit_code;
}

}  // namespace

int RunDryRun(const Options& options, const textutil::String255& program_dir) {
  const int code = RunOnCopies(options, program_dir);
  // However it ended, the last word: nothing of the host's files changed;
  // under -q only when the command did not do what was asked.
  if (!options.quiet || code != kExitDone)
    std::fprintf(stderr, "quoxcfg: this was a dry run: nothing was changed\n");
  return code;
}

}  // namespace cli
