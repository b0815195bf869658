#include "cli/scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/exit_codes.h"

namespace cli {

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

// A directory of the scratch tree, opened to empty it. Everything in the
// tree is this user's, or (as root) reachable anyway.
int OpenForRemoval(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && ::geteuid() != 0) {
    ::fchmodat(parent, name, 0700, 0);
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd >= 0 && ::geteuid() != 0) ::fchmod(fd, 0700);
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
  return ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes what is not a directory in `dir`; names in `child` the first
// directory met.
Pass EmptyOut(int dir, char (&child)[256]) {
  alignas(struct dirent64) char buffer[2048];
  Pass pass = Pass::kEmpty;
  ::lseek(dir, 0, SEEK_SET);
  for (;;) {
    const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
    if (got < 0) return Pass::kFailed;
    if (got == 0) return pass;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!IsDirectory(dir, entry)) {
        if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return Pass::kFailed;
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
bool IsLeftBehind(int parent, const char* name) {
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool left = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                    (st.st_mode & 07777) == kHeldMode && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // The lock goes with the descriptor; a run that starts now makes a name
  // of its own.
  ::close(fd);
  return left;
}

void RemoveLeftBehind(int parent) {
  const int listing_fd = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    if (listing_fd >= 0) ::close(listing_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.push_back(entry->d_name);
  ::closedir(listing);
  for (const std::string& name : names) {
    if (IsLeftBehind(parent, name.c_str())) RemoveTreeAt(parent, name.c_str());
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
    ::close(top.fd);
    --depth;
    const int up = depth < 0 ? parent : levels[depth].fd;
    if (::unlinkat(up, top.name, AT_REMOVEDIR) != 0) removed = false;
  }
  return removed;
}

bool ScratchDir::Make(std::string* error) {
  parent_ = TemporaryDirectory();
  const int parent = ::open(parent_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    *error = "cannot open " + parent_ + ": " + std::strerror(errno);
    return false;
  }
  RemoveLeftBehind(parent);
  std::string pattern = parent_ + "/" + kPrefix + "XXXXXX";
  // Made, locked and known to the handlers before any signal can end the
  // run in between.
  BlockSignals(SIG_BLOCK);
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a directory in " + parent_ + ": " + std::strerror(errno);
    BlockSignals(SIG_UNBLOCK);
    ::close(parent);
    return false;
  }
  path_ = pattern;
  const std::string name = path_.substr(parent_.size() + 1);
  fd_ = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  if (fd_ >= 0) ::fchmod(fd_, kHeldMode);
  g_scratch.parent = parent;
  CopyName(g_scratch.name, name.c_str());
  g_scratch.active = 1;
  TakeSignals();
  BlockSignals(SIG_UNBLOCK);
  return true;
}

void ScratchDir::Remove() {
  if (!g_scratch.active || path_.empty()) return;
  BlockSignals(SIG_BLOCK);
  RemoveTreeAt(g_scratch.parent, g_scratch.name);
  g_scratch.active = 0;
  GiveSignalsBack();
  ::close(g_scratch.parent);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  BlockSignals(SIG_UNBLOCK);
}

uint64_t ScratchDir::FreeBytes() const {
  struct statvfs st;
  if (::fstatvfs(fd_, &st) != 0) return UINT64_MAX;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace cli
