#include "cli/dry_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/diff_printer.h"
#include "cli/mirror.h"
#include "cli/scratch_dir.h"
#include "cli/subcommands.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "host/host_calls.h"
#include "installer/module_files.h"
#include "textutil/string255.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

namespace inst = installer;
using runtime::Failure;

// Room beyond the copies and the rewrites: new and appended lines, the
// directories.
constexpr uint64_t kSpareBytes = uint64_t{1} << 20;

// The DOS directory part of a name formed by plain concatenation, with what
// follows it.
std::pair<std::string, std::string> SplitDosName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos && name.size() >= 2 && name[1] == ':') cut = 1;
  if (cut == std::string::npos) return {"", name};
  return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

// "cannot make the directory /tmp/...: No space left on device": what the
// copies' failures say.
std::string CannotLine(const Failure& failure) {
  return "cannot " + failure.action + " " + failure.host_path + ": " +
         std::strerror(failure.host_errno);
}

// The names the commands may read, write or delete, the temporary copies
// included, grouped by the host directory they lie in (held open as the
// look-up reached it): one directory named two ways (C:\LORD\ and \LORD\)
// is one directory.
struct Group {
  host::HostDir dir;
  std::vector<std::string> names;
};
using Groups = std::map<std::string, Group>;
void AddFiles(Groups* groups, const std::string& directory, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    auto [dir, base] = SplitDosName(directory + file);
    host::HostPlace place;
    // A directory that is not there is not there in the copy either.
    if (dosfiles::LookUpDosName(dir.empty() ? "." : dir, dosfiles::PathUse::kExisting, &place) ||
        !place.name.empty())
      continue;
    Group& group = (*groups)[place.dir.path()];
    group.dir = place.dir;
    group.names.push_back(base);
  }
}

Failure LayOut(Mirror* mirror, const Options& options, const textutil::String255& program_dir) {
  const std::string lord_dir = StartingLordDirectory(options, program_dir).str();
  Groups groups;
  AddFiles(
      &groups, lord_dir,
      {inst::kLordProgramName, inst::kModuleListName, inst::kModuleListCopy, inst::kMaintenanceName,
       inst::kMaintenanceCopy, inst::kMaintenanceTemporary, inst::kNewsName, inst::kBarName,
       inst::kBarCopy, inst::kLauncherName, inst::kLauncherTemporary});
  std::vector<std::string> module_files(std::begin(inst::kModuleFiles),
                                        std::end(inst::kModuleFiles));
  module_files.push_back(inst::kSettingsTemporary);
  AddFiles(&groups, program_dir.str(), module_files);
  for (const auto& [path, group] : groups) {
    if (Failure failure = mirror->AddNames(group.dir, group.names)) return failure;
  }
  return mirror->AddRoots();
}

// The files the command writes anew beside the copies (a rewrite keeps the
// old text until its end, and here until the diffs are printed).
std::vector<std::string> RewrittenNames(const Options& options) {
  if (options.mode == Mode::kUninstall) return {inst::kModuleListName, inst::kMaintenanceName};
  if (options.announce.value_or(true)) return {inst::kBarName};
  return {};
}

uint64_t BytesNeeded(Mirror& mirror, const Options& options) {
  uint64_t bytes = mirror.BytesToCopy() + kSpareBytes;
  for (const Watched& file : mirror.watched()) {
    const std::string base = SplitDosName(file.dos_name).second;
    for (const std::string& name : RewrittenNames(options)) {
      if (textutil::EqualIgnoringCase(base, name)) bytes += static_cast<uint64_t>(file.size);
    }
  }
  return bytes;
}

// "1.5 GiB (1610612736 bytes)".
std::string Amount(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) value /= 1024, ++unit;
  char text[64];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)", value, kUnits[unit],
                  static_cast<unsigned long long>(bytes));
  }
  return text;
}

// Whether the scratch directory's file system has room for the copies and
// what the command writes beside them; says so when it has not.
bool HasRoom(Mirror& mirror, const Options& options, const ScratchDir& scratch) {
  const uint64_t needed = BytesNeeded(mirror, options);
  const uint64_t free = scratch.FreeBytes();
  if (needed <= free) return true;
  std::fprintf(stderr,
               "quoxcfg: dry run: the copies need %s in %s, whose file system has %s free; "
               "nothing was copied: set TMPDIR to a directory with more room\n",
               Amount(needed).c_str(), scratch.parent().c_str(), Amount(free).c_str());
  return false;
}

struct Change {
  std::string dos_name, host_path;
  const TextSource* old_text;
  std::optional<TextSource> new_text;
};

bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The change of one watched name, if it may have changed. What a hidden
// name held is never shown, however the command left it: only a file the
// command put in its place.
std::optional<Change> ChangeOf(Watched& file) {
  struct stat st;
  const int fd = OpenCopyForReading(file.copy, &st);
  const bool unchanged = fd >= 0 && file.existed && SameState(st, file.looked);
  const bool held_before = fd >= 0 && file.existed && SameFile(st, file.looked);
  if (fd < 0 || unchanged || (file.hidden && held_before)) {
    if (fd >= 0) host::Close(fd);  // only read: its close has nothing to report
    if (fd >= 0 || !file.existed || file.hidden) return std::nullopt;
    return Change{file.dos_name, file.host_path, &file.before, std::nullopt};
  }
  const TextSource* old_text = file.existed && !file.hidden ? &file.before : nullptr;
  return Change{file.dos_name, file.host_path, old_text, TextSource(fd, st.st_size)};
}

// What the command did to the copies, by DOS name. False when a copy could
// not be read.
bool PrintChanges(Mirror& mirror) {
  std::vector<Change> changes;
  for (Watched& file : mirror.watched()) {
    if (std::optional<Change> change = ChangeOf(file)) changes.push_back(std::move(*change));
  }
  std::vector<Watched> created;
  bool read = !mirror.Created(&created);
  for (Watched& file : created) {
    struct stat st;
    const int fd = OpenCopyForReading(file.copy, &st);
    if (fd >= 0)
      changes.push_back({file.dos_name, file.host_path, nullptr, TextSource(fd, st.st_size)});
  }
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.dos_name < b.dos_name; });
  const DiffForm form = ::isatty(STDOUT_FILENO) ? DiffForm::kOnTerminal : DiffForm::kExact;
  for (const Change& c : changes) {
    const ChangedFile file{c.dos_name, c.host_path, c.old_text,
                           c.new_text ? &*c.new_text : nullptr};
    read = PrintChange(stdout, form, file) && read;
  }
  std::fflush(stdout);
  return read;
}

// The copies, ready for the command; false (having said why) when they
// cannot be made.
bool MakeCopies(Mirror* mirror, const ScratchDir& scratch, const Options& options,
                const textutil::String255& program_dir) {
  Failure failure = mirror->Open(scratch.path());
  if (!failure) failure = LayOut(mirror, options, program_dir);
  if (!failure && !HasRoom(*mirror, options, scratch)) return false;
  if (!failure) failure = mirror->CopyFiles();
  if (!failure) failure = mirror->KeepBefore();
  if (!failure) failure = mirror->Seal();
  if (!failure) return true;
  std::fprintf(stderr, "quoxcfg: dry run: %s\n", CannotLine(failure).c_str());
  return false;
}

// The command on the copies; the exit code as for RunDryRun.
int RunOnCopies(const Options& options, const textutil::String255& program_dir) {
  ScratchDir scratch;
  if (Failure failure = scratch.Make()) {
    std::fprintf(stderr, "quoxcfg: cannot make a scratch directory for the dry run: %s\n",
                 CannotLine(failure).c_str());
    return runtime::kExitCannotStart;
  }
  Mirror mirror;
  if (!MakeCopies(&mirror, scratch, options, program_dir)) return runtime::kExitCannotStart;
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
  if (!printed) {
    std::fprintf(stderr, "quoxcfg: dry run: a copy could not be read to show its changes\n");
    return runtime::kExitCannotStart;
  }
  return ending.exit_code;
}

}  // namespace

int RunDryRun(const Options& options, const textutil::String255& program_dir) {
  const int code = RunOnCopies(options, program_dir);
  // However it ended, the last word: nothing of the host's files changed;
  // under -q only when the command did not do what was asked.
  if (!options.quiet || code != runtime::kExitDone)
    std::fprintf(stderr, "quoxcfg: this was a dry run: nothing was changed\n");
  return code;
}

}  // namespace cli
