#include "cli/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/dos_error.h"
#include "host/host_calls.h"
#include "host/host_path.h"
#include "host/retried.h"
#include "runtime/exit_codes.h"

namespace cli {

using runtime::Failure;

namespace {

constexpr char kPrefix[] = "quoxcfg-dry-run.";
// The mode a run gives its directory once it holds it locked: one that
// still has mkdtemp's 0700 may be a run that has only just made it.
constexpr mode_t kHeldMode = S_ISVTX | 0700;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Deeper directories are not removed (the copy of a host path that deep).
constexpr int kMostDepth = 128;

// What the signal handlers must reach: the directory to remove.
struct Registered {
  int parent = -1;
  char name[sizeof kPrefix + 16] = {};
  volatile sig_atomic_t active = 0;
  struct sigaction saved[3] = {};
};
Registered g_scratch;

void Say(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t put = ::write(STDERR_FILENO, text, left);
    if (put <= 0 && errno != EINTR) return;
    if (put > 0) text += put, left -= static_cast<size_t>(put);
  }
}

// The removal of the tree below makes its system calls itself, not through
// the host seam: a signal handler runs it, and the seam's fault hooks and
// counters are not safe to reach from one.

int OpenDirectoryForRemoval(int parent, const char* name) {
  return host::Retried(
      [&] { return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// A directory of the scratch tree, opened to empty it. Everything in the
// tree is this user's, or (as root) reachable anyway; a directory the copy
// sealed read-only is opened up first (a failure shows at the open, or at
// the removal of what it holds).
int OpenForRemoval(int parent, const char* name) {
  int fd = OpenDirectoryForRemoval(parent, name);
  if (fd < 0 && errno == EACCES && !host::IsRoot()) {
    host::Retried([&] { return ::fchmodat(parent, name, 0700, 0); });
    fd = OpenDirectoryForRemoval(parent, name);
  }
  if (fd >= 0 && !host::IsRoot()) host::Retried([&] { return ::fchmod(fd, 0700); });
  return fd;
}

// Copies a name of at most 255 bytes, as a directory entry's is.
template <size_t N>
void CopyName(char (&to)[N], const char* from) {
  const size_t length = ::strnlen(from, N - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

enum class Pass { kEmpty, kRemovedSome, kFoundDirectory, kFailed };

bool IsDirectory(int dir, const struct dirent64* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat st;
  return host::Retried([&] { return ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW); }) ==
             0 &&
         S_ISDIR(st.st_mode);
}

// Removes what is not a directory in `dir`; names in `child` the first
// directory met.
Pass EmptyOut(int dir, char (&child)[256]) {
  alignas(struct dirent64) char buffer[2048];
  Pass pass = Pass::kEmpty;
  if (::lseek(dir, 0, SEEK_SET) != 0) return Pass::kFailed;
  for (;;) {
    const ssize_t got = host::Retried([&] { return ::getdents64(dir, buffer, sizeof buffer); });
    if (got < 0) return Pass::kFailed;
    if (got == 0) return pass;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!IsDirectory(dir, entry)) {
        if (host::Retried([&] { return ::unlinkat(dir, name, 0); }) != 0 && errno != ENOENT)
          return Pass::kFailed;
        if (pass == Pass::kEmpty) pass = Pass::kRemovedSome;
      } else if (pass != Pass::kFoundDirectory) {
        CopyName(child, name);
        pass = Pass::kFoundDirectory;
      }
    }
  }
}

void BlockSignals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  ::sigprocmask(how, &set, nullptr);
}

void OnSignal(int signal) {
  if (g_scratch.active) RemoveTreeAt(g_scratch.parent, g_scratch.name);
  Say("quoxcfg: the dry run was stopped by a signal; nothing was changed\n");
  // Ctrl-C ends a script's command with the code it always has.
  if (signal == SIGINT) ::_exit(runtime::kExitBreak);
  ::signal(signal, SIG_DFL);
  BlockSignals(SIG_UNBLOCK);
  ::raise(signal);
  ::_exit(runtime::ExitForSignal(signal));
}

void TakeSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &g_scratch.saved[i]);
}

void GiveSignalsBack() {
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_scratch.saved[i], nullptr);
}

// A directory of this user's that a killed run left: made by this program
// (its name, its mode) and locked by no run.
// A look that fails leaves the directory where it is.
bool IsLeftBehind(int parent, const std::string& parent_path, const std::string& name) {
  if (!name.starts_with(kPrefix)) return false;
  const std::string shown = parent_path + "/" + name;
  const int fd =
      host::OpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, shown.c_str());
  if (fd < 0) return false;
  struct stat st;
  const bool left = host::Fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                    (st.st_mode & 07777) == kHeldMode && host::LockExclusive(fd) == 0;
  // The lock goes with the descriptor; a run that starts now makes a name
  // of its own. Nothing was written through it: its close has nothing to
  // report.
  host::Close(fd);
  return left;
}

// A directory that cannot be listed has nothing removed from it.
void RemoveLeftBehind(int parent, const std::string& parent_path) {
  std::vector<std::string> names;
  if (host::ListDirectory(parent, &names, parent_path.c_str()) != 0) return;
  for (const std::string& name : names) {
    if (IsLeftBehind(parent, parent_path, name)) RemoveTreeAt(parent, name.c_str());
  }
}

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

}  // namespace

bool RemoveTreeAt(int parent, const char* name) {
  // Static: a signal handler may run this, and the normal end blocks those
  // signals while it does.
  static struct Level {
    int fd;
    char name[256];
  } levels[kMostDepth];
  int depth = 0;
  CopyName(levels[0].name, name);
  levels[0].fd = OpenForRemoval(parent, name);
  if (levels[0].fd < 0) return errno == ENOENT;
  bool removed = true;
  while (depth >= 0) {
    Level& top = levels[depth];
    char child[256] = {};
    const Pass pass = EmptyOut(top.fd, child);
    if (pass == Pass::kRemovedSome) continue;
    if (pass == Pass::kFoundDirectory && depth + 1 < kMostDepth) {
      const int fd = OpenForRemoval(top.fd, child);
      if (fd >= 0) {
        levels[++depth].fd = fd;
        CopyName(levels[depth].name, child);
        continue;
      }
    }
    removed = removed && pass == Pass::kEmpty;
    ::close(top.fd);  // only read
    --depth;
    const int up = depth < 0 ? parent : levels[depth].fd;
    if (host::Retried([&] { return ::unlinkat(up, top.name, AT_REMOVEDIR); }) != 0) removed = false;
  }
  return removed;
}

// The directory just made as `name` of `parent`, held: open, locked, with
// the mode that tells other runs it is held.
Failure ScratchDir::Hold(int parent, const std::string& name) {
  fd_ = host::OpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, path_.c_str());
  if (fd_ < 0 || host::LockWaiting(fd_) != 0 || host::Fchmod(fd_, kHeldMode) != 0) {
    Failure failure = host::HostCallFailure(host::IoStep::kOpen);
    failure.action = "hold";
    failure.host_path = path_;
    return failure;
  }
  return {};
}

Failure ScratchDir::Make() {
  parent_ = TemporaryDirectory();
  const int parent = host::Open(parent_.c_str(), O_PATH | O_DIRECTORY);
  if (parent < 0) return ParentFailure("open");
  RemoveLeftBehind(parent, parent_);
  std::string pattern = parent_ + "/" + kPrefix + "XXXXXX";
  // Made, locked and known to the handlers before any signal can end the
  // run in between.
  BlockSignals(SIG_BLOCK);
  Failure failure;
  if (host::MakeTemporaryDirectory(&pattern) != 0) {
    failure = ParentFailure("make a directory in");
    host::Close(parent);  // held only: its close has nothing to report
  } else {
    path_ = pattern;
    g_scratch.parent = parent;
    CopyName(g_scratch.name, path_.substr(parent_.size() + 1).c_str());
    g_scratch.active = 1;
    failure = Hold(parent, g_scratch.name);
    if (failure) {
      Release();
    } else {
      TakeSignals();
    }
  }
  BlockSignals(SIG_UNBLOCK);
  return failure;
}

Failure ScratchDir::ParentFailure(const char* action) const {
  Failure failure = host::HostCallFailure(host::IoStep::kOpen);
  failure.action = action;
  failure.host_path = parent_;
  return failure;
}

void ScratchDir::Remove() {
  if (!g_scratch.active || path_.empty()) return;
  BlockSignals(SIG_BLOCK);
  GiveSignalsBack();
  Release();
  BlockSignals(SIG_UNBLOCK);
}

// Called with the signals blocked.
void ScratchDir::Release() {
  RemoveTreeAt(g_scratch.parent, g_scratch.name);
  g_scratch.active = 0;
  // Directories, held or only read: their closes have nothing to report.
  host::Close(g_scratch.parent);
  g_scratch.parent = -1;
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
  path_.clear();
}

// Free room that cannot be told is taken as enough: the copy then meets
// the full disk itself, and says so.
uint64_t ScratchDir::FreeBytes() const {
  uint64_t bytes = 0;
  return host::FreeBytes(fd_, &bytes) == 0 ? bytes : UINT64_MAX;
}

}  // namespace cli
