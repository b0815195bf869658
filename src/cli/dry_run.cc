#include "cli/dry_run.h"

#include <dirent.h>
#include <fcntl.h>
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
#include <set>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "installer/module_files.h"
#include "runtime/pending_error.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

extern char** environ;

namespace cli {

namespace {

namespace inst = installer;

// A name the command may touch, as the DOS side names it (directory part
// and file name) and where it stands on the host.
struct Watched {
  std::string dos_name;  // for the diff's header, in UTF-8
  std::string real;      // on the host
  std::string copy;      // its copy under the scratch directory
};

// A directory whose new entries count as files the command created.
struct WatchedDirectory {
  std::string dos_dir;  // ends in a backslash, UTF-8
  std::string copy;
  std::set<std::string> before;
};

class Mirror {
 public:
  explicit Mirror(std::string prefix) : prefix_(std::move(prefix)) {}

  // Copies the entries of the host directory `real_dir` whose names are,
  // without regard to case, the wanted file names.
  bool AddNames(const std::string& real_dir, const std::vector<std::string>& names);
  // Every drive root and the working directory exist in the copy, so that a
  // name resolves there as on the host.
  bool AddRoots();
  void Seal();
  const std::vector<Watched>& watched() const { return watched_; }
  std::vector<Watched> Created() const;

  std::string error;

 private:
  std::string CopyOf(const std::string& real) const { return prefix_ + real; }
  bool MakeDirectories(const std::string& real);
  bool CopyEntry(const std::string& real, int depth);
  bool CopyFile(const std::string& real, const struct stat& st);
  bool CopyLink(const std::string& real, int depth);
  bool Fail(const std::string& what, const std::string& path);

  std::string prefix_;
  std::vector<Watched> watched_;
  std::vector<WatchedDirectory> directories_;
  std::set<std::string> copied_;
  std::vector<std::pair<std::string, mode_t>> modes_later_;  // directories sealed at the end
};

bool IsRoot() { return ::geteuid() == 0; }

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Utf8Dos(const std::string& cp437) { return textutil::NameToUtf8(cp437); }

std::string DosDirectoryOf(const std::string& real_dir) {
  std::string dos = dosfiles::HostToDosPath(real_dir);
  if (dos.empty()) return "";
  if (dos.back() != '\\') dos += '\\';
  return Utf8Dos(dos);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return textutil::UpperText(textutil::String255(std::string_view(a))).str() ==
         textutil::UpperText(textutil::String255(std::string_view(b))).str();
}

bool Mirror::Fail(const std::string& what, const std::string& path) {
  error = "cannot " + what + " " + path + ": " + std::strerror(errno);
  return false;
}

bool Mirror::MakeDirectories(const std::string& real) {
  std::string path;
  size_t start = 1;
  while (start <= real.size()) {
    size_t slash = real.find('/', start);
    if (slash == std::string::npos) slash = real.size();
    path = real.substr(0, slash);
    if (::mkdir(CopyOf(path).c_str(), 0700) != 0 && errno != EEXIST)
      return Fail("make the directory", CopyOf(path));
    start = slash + 1;
  }
  return true;
}

bool Mirror::CopyFile(const std::string& real, const struct stat& st) {
  const std::string copy = CopyOf(real);
  int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return Fail("create", copy);
  int in = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  mode_t mode = st.st_mode & 07777;
  if (in < 0) {
    mode = 0;  // one this user cannot read: the copy cannot be read either
  } else {
    char buffer[1 << 16];
    ssize_t got;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
      if (::write(out, buffer, static_cast<size_t>(got)) != got) {
        ::close(in);
        ::close(out);
        return Fail("write", copy);
      }
    }
    ::close(in);
    if (got < 0) {
      ::close(out);
      return Fail("read", real);
    }
    // A file this user may not write is one the copy may not be written
    // either, whoever owns the copy.
    if (!IsRoot() && ::access(real.c_str(), W_OK) != 0) mode &= ~0222;
  }
  if (IsRoot() && ::fchown(out, st.st_uid, st.st_gid) != 0) {
    ::close(out);
    return Fail("set the owner of", copy);
  }
  ::fchmod(out, mode);
  ::close(out);
  return true;
}

bool Mirror::CopyLink(const std::string& real, int depth) {
  char target[4096];
  ssize_t length = ::readlink(real.c_str(), target, sizeof target - 1);
  if (length < 0) return Fail("read the link", real);
  std::string text(target, static_cast<size_t>(length));
  const std::string next = text.starts_with('/') ? text : ParentOf(real) + "/" + text;
  const std::string copy_text = text.starts_with('/') ? CopyOf(text) : text;
  if (::symlink(copy_text.c_str(), CopyOf(real).c_str()) != 0)
    return Fail("make the link", CopyOf(real));
  struct stat st;
  if (IsRoot() && ::lstat(real.c_str(), &st) == 0)
    (void)::lchown(CopyOf(real).c_str(), st.st_uid, st.st_gid);
  return MakeDirectories(ParentOf(next)) && CopyEntry(next, depth + 1);
}

bool Mirror::CopyEntry(const std::string& real, int depth) {
  constexpr int kMostLinks = 40;
  if (depth > kMostLinks || !copied_.insert(real).second) return true;
  struct stat st;
  if (::lstat(real.c_str(), &st) != 0) return true;  // a link to nothing: as on the host
  if (S_ISLNK(st.st_mode)) return CopyLink(real, depth);
  if (S_ISREG(st.st_mode)) return CopyFile(real, st);
  if (S_ISDIR(st.st_mode)) return MakeDirectories(real);
  return true;
}

bool Mirror::AddNames(const std::string& real_dir, const std::vector<std::string>& names) {
  if (!MakeDirectories(real_dir)) return false;
  WatchedDirectory watched_dir{DosDirectoryOf(real_dir), CopyOf(real_dir), {}};
  DIR* dir = ::opendir(real_dir.c_str());
  if (dir == nullptr) return true;  // one that cannot be listed shows no names
  while (const dirent* entry = ::readdir(dir)) {
    std::string dos;
    if (!textutil::NameFromUtf8(entry->d_name, &dos)) continue;
    bool wanted = std::any_of(names.begin(), names.end(),
                              [&](const std::string& n) { return SameNameIgnoringCase(n, dos); });
    if (!wanted) continue;
    const std::string real = (real_dir == "/" ? "" : real_dir) + "/" + entry->d_name;
    if (!CopyEntry(real, 0)) {
      ::closedir(dir);
      return false;
    }
    watched_.push_back({watched_dir.dos_dir + Utf8Dos(dos), real, CopyOf(real)});
    watched_dir.before.insert(entry->d_name);
  }
  ::closedir(dir);
  struct stat st;
  if (::stat(real_dir.c_str(), &st) == 0) {
    if (IsRoot()) (void)::chown(CopyOf(real_dir).c_str(), st.st_uid, st.st_gid);
    mode_t mode = st.st_mode & 07777;
    if (!IsRoot() && ::access(real_dir.c_str(), W_OK) != 0) mode &= ~0222;
    modes_later_.push_back({CopyOf(real_dir), mode});
  }
  directories_.push_back(std::move(watched_dir));
  return true;
}

bool Mirror::AddRoots() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = dosfiles::DriveRoot(letter);
    if (!root.empty() && !MakeDirectories(root)) return false;
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) != nullptr && !MakeDirectories(cwd)) return false;
  return true;
}

// The directories get their own permission bits once everything is in.
void Mirror::Seal() {
  for (const auto& [path, mode] : modes_later_) ::chmod(path.c_str(), mode | (IsRoot() ? 0 : 0100));
}

std::vector<Watched> Mirror::Created() const {
  std::vector<Watched> created;
  for (const WatchedDirectory& dir : directories_) {
    DIR* listing = ::opendir(dir.copy.c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || dir.before.count(name) != 0) continue;
      const std::string copy = dir.copy + "/" + name;
      struct stat st;
      if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      created.push_back({dir.dos_dir + name, "", copy});
    }
    ::closedir(listing);
  }
  return created;
}

// The DOS directory part of a name formed by plain concatenation, with what
// follows it.
std::pair<std::string, std::string> SplitDosName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos && name.size() >= 2 && name[1] == ':') cut = 1;
  if (cut == std::string::npos) return {"", name};
  return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

// The names the commands may read, write or delete, the temporary copies
// included, grouped by the host directory they lie in: one directory named
// two ways (C:\LORD\ and \LORD\) is one directory.
using Groups = std::map<std::string, std::vector<std::string>>;
void AddFiles(Groups* groups, const std::string& directory, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    auto [dir, base] = SplitDosName(directory + file);
    std::string real_dir;
    // A directory that is not there is not there in the copy either.
    if (dosfiles::ResolveDosPath(dir.empty() ? "." : dir, dosfiles::PathUse::kExisting,
                                 &real_dir) == 0)
      (*groups)[real_dir].push_back(base);
  }
}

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
  for (const auto& [dir, names] : groups) {
    if (!mirror->AddNames(dir, names)) return false;
  }
  return mirror->AddRoots();
}

// The diffs of what the command did to the copies, by DOS name.
bool PrintChanges(const Mirror& mirror) {
  struct Change {
    std::string dos_name, old_path, new_path;
  };
  std::vector<Change> changes;
  for (const Watched& file : mirror.watched()) {
    struct stat st;
    const bool gone = ::lstat(file.copy.c_str(), &st) != 0;
    if (!gone && ::access(file.real.c_str(), R_OK) != 0) continue;  // not readable: not shown
    if (gone) {
      changes.push_back({file.dos_name, file.real, ""});
    } else if (!SameContent(file.real, file.copy)) {
      changes.push_back({file.dos_name, file.real, file.copy});
    }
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

// A failure names the file where it stands on the host, not its copy.
void ShowHostPathOfFailure(const std::string& prefix) {
  runtime::IoFailure failure = runtime::LastIoFailure();
  if (!failure.host_path.starts_with(prefix + "/")) return;
  failure.host_path.erase(0, prefix.size());
  runtime::NoteIoFailure(std::move(failure));
}

// The command on the copies; the exit code as for RunDryRun.
int RunOnCopies(const Options& options, const textutil::String255& program_dir) {
  const std::string scratch = ScratchDirectory();
  if (scratch.empty()) {
    std::fprintf(stderr, "quoxcfg: cannot make a scratch directory for the dry run: %s\n",
                 std::strerror(errno));
    return kExitCannotStart;
  }
  Mirror mirror(scratch + "/host");
  if (::mkdir((scratch + "/host").c_str(), 0700) != 0 ||
      !MakeMirror(&mirror, options, program_dir)) {
    std::fprintf(stderr, "quoxcfg: dry run: %s\n", mirror.error.c_str());
    RemoveScratch(scratch);
    return kExitCannotStart;
  }
  mirror.Seal();
  dosfiles::MirrorDriveMap(scratch + "/host");
  // What the command says of where it looked names the host's files, not
  // their copies.
  dosfiles::ShowHostPathsWithout(scratch + "/host");
  const Ending ending = RunSubcommand(options, program_dir, stderr);
  ShowHostPathOfFailure(scratch + "/host");
  const bool printed = PrintChanges(mirror);
  std::fflush(stdout);
  if (const std::string line = EndLine(ending); !line.empty())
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
  // However it ended, the last word: nothing of the host's files changed.
  std::fprintf(stderr, "quoxcfg: this was a dry run: nothing was changed\n");
  return code;
}

}  // namespace cli
