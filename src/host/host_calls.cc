/*
 * Wraps the system calls on files and directories so that a test can make them fail and an
 * interrupted call is made again. Most functions first ask the fault seam through Injected(),
 * which sets errno and ends the call before the kernel sees it; otherwise the call runs inside
 * Retried() or a write loop of its own. Failures come back as -1 with errno, as from the kernel,
 * except where a function returns a string or nothing. Where a `shown` path is taken, it goes to
 * the seam alone, while the kernel gets the directory descriptor and the name.
 */
#include "host/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "host/io_faults.h"
#include "host/late_close.h"
#include "host/retried.h"

namespace host {

namespace {

// True (with errno set) when the seam says this call fails.
bool Injected(IoOp op, const char* path = nullptr) {
  int error_number = InjectedFault(op, path);
  if (error_number == 0) return false;
  errno = error_number;
  return true;
}

// The name under which the kernel reaches the file of any descriptor.
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// No mode is passed on, so `flags` must not hold O_CREAT; files are made with CreateAt. O_CLOEXEC
// keeps the descriptor from programs started later by exec.
int Open(const char* path, int flags) {
  if (Injected(IoOp::kOpen, path)) return -1;
  return Retried([&] { return ::open(path, flags | O_CLOEXEC); });
}

// A single read: it may give fewer bytes than `count`, and gives 0 at the end of the file.
ssize_t Read(int fd, void* buffer, size_t count) {
  if (Injected(IoOp::kRead)) return -1;
  return Retried([&] { return ::read(fd, buffer, count); });
}

// Reads at `offset` and leaves the descriptor's own position where it was.
ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) {
  if (Injected(IoOp::kRead)) return -1;
  return Retried([&] { return ::pread(fd, buffer, count, offset); });
}

namespace {

// Writes all of `count` bytes, as many calls as it takes; `after_first` is
// told how many the first call wrote.
template <typename AfterFirst>
int WriteLoop(int fd, const char* bytes, size_t count, AfterFirst after_first) {
  bool first = true;
  while (count > 0) {
    ssize_t put = ::write(fd, bytes, count);
    // Interrupted before anything was written, so the same bytes are tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing sets no errno. EIO gives the caller a reason, and returning
      // keeps the loop from spinning.
      if (put == 0) errno = EIO;
      return -1;
    }
    if (first) after_first(put);
    first = false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

// A failure part of the way leaves the bytes already written in the file, and -1 does not tell how
// many. A count of 0 succeeds without a write.
int WriteAll(int fd, const void* data, size_t count) {
  if (Injected(IoOp::kWrite)) return -1;
  return WriteLoop(fd, static_cast<const char*>(data), count, [](ssize_t) {});
}

int PWriteAll(int fd, const void* data, size_t count, off_t offset) {
  if (Injected(IoOp::kWrite)) return -1;
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t put = ::pwrite(fd, bytes, count, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return -1;
    }
    bytes += put;
    // The offset moves with the data, since pwrite does not advance the descriptor's position.
    offset += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

// Uses up the caller's array: bases and lengths are changed as bytes go out, so `pieces` cannot be
// used for a second write. With pieces of 4 and 6 bytes and a writev that takes 5, the first is
// passed over and the second is left with 5 bytes, starting at its second.
int WriteVAll(int fd, struct iovec* pieces, size_t count) {
  if (Injected(IoOp::kWrite)) return -1;
  for (;;) {
    // With a non-empty piece in front, a writev that returns 0 means no progress, not that there
    // was nothing to write.
    while (count > 0 && pieces->iov_len == 0) {
      ++pieces;
      --count;
    }
    if (count == 0) return 0;
    // The kernel refuses more than IOV_MAX pieces in one call; those beyond it wait for the next
    // round.
    ssize_t put = ::writev(fd, pieces, static_cast<int>(std::min<size_t>(count, IOV_MAX)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return -1;
    }
    for (size_t left = static_cast<size_t>(put); left > 0;) {
      // An empty piece between full ones takes 0 bytes here and is stepped over below.
      const size_t taken = std::min(left, pieces->iov_len);
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + taken;
      pieces->iov_len -= taken;
      left -= taken;
      if (pieces->iov_len == 0) {
        ++pieces;
        --count;
      }
    }
  }
}

int Fsync(int fd) {
  if (Injected(IoOp::kFsync)) return -1;
  return Retried([&] { return ::fsync(fd); });
}

// Starts writing dirty pages out without waiting for them, and ignores the result. It does not
// make data durable; that still takes Fsync. A length of 0 means up to the end of the file.
void StartWriteback(int fd, uint64_t offset, uint64_t length) {
  ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

// The descriptor is released even when the seam fails the call, as the
// kernel does for a close that reports an error.
int Close(int fd) {
  if (Injected(IoOp::kClose)) {
    // Kept because the real close may change errno.
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  // Not retried: Linux frees the descriptor even when close is interrupted, and a second close
  // could hit a new file that was given the same number.
  return ::close(fd);
}

// The caller gives up `fd` whichever way this goes, and hears of no error.
void CloseLater(int fd) {
  // Freeing a few megabytes takes less than starting the thread would.
  constexpr off_t kWorthAThread = off_t{16} << 20;
  struct stat st;
  // st_blocks counts allocated units of 512 bytes, so the limit of 16 MiB is 32768 of them, and a
  // long but sparse file is still closed here. So is one whose size cannot be had.
  if (Injected(IoOp::kClose) || ::fstat(fd, &st) != 0 ||
      off_t{st.st_blocks} * 512 < kWorthAThread) {
    ::close(fd);
    return;
  }
  HandOverForClosing(fd);
}

int Ftruncate(int fd, off_t length) {
  if (Injected(IoOp::kTruncate)) return -1;
  return Retried([&] { return ::ftruncate(fd, length); });
}

int Fstat(int fd, struct stat* st) {
  if (Injected(IoOp::kStat)) return -1;
  return Retried([&] { return ::fstat(fd, st); });
}

int Fchmod(int fd, mode_t mode) {
  if (Injected(IoOp::kChmod)) return -1;
  return Retried([&] { return ::fchmod(fd, mode); });
}

int Fchown(int fd, uid_t owner, gid_t group) {
  if (Injected(IoOp::kChmod)) return -1;
  return Retried([&] { return ::fchown(fd, owner, group); });
}

ssize_t FGetXattr(int fd, const char* name, void* value, size_t size) {
  if (Injected(IoOp::kStat)) return -1;
  return Retried([&] { return ::fgetxattr(fd, name, value, size); });
}

// Flags of 0 create the attribute or replace its value.
int FSetXattr(int fd, const char* name, const void* value, size_t size) {
  if (Injected(IoOp::kChmod)) return -1;
  return Retried([&] { return ::fsetxattr(fd, name, value, size, 0); });
}

// Puts in *start where the appended bytes begin: if the first write takes 30 bytes and leaves the
// offset at 130, that is 100. It stays -1 when nothing was written, and stays set when a later
// write fails, with part of the data in the file.
int AppendAll(int fd, const void* data, size_t count, off_t* start) {
  *start = -1;
  if (Injected(IoOp::kWrite)) return -1;
  // With O_APPEND the offset after a write is the end of what it wrote.
  return WriteLoop(fd, static_cast<const char*>(data), count,
                   [&](ssize_t put) { *start = ::lseek(fd, 0, SEEK_CUR) - put; });
}

int OpenAt(int dir, const char* name, int flags, const char* shown) {
  if (Injected(IoOp::kOpen, shown)) return -1;
  return Retried([&] { return ::openat(dir, name, flags | O_CLOEXEC); });
}

// Without O_EXCL in `flags` an existing file is opened as it is, and `mode` has no effect. For a
// new file the umask is taken off `mode`.
int CreateAt(int dir, const char* name, int flags, mode_t mode, const char* shown) {
  if (Injected(IoOp::kCreate, shown)) return -1;
  return Retried([&] { return ::openat(dir, name, flags | O_CREAT | O_CLOEXEC, mode); });
}

int StatAt(int dir, const char* name, struct stat* st, int flags, const char* shown) {
  if (Injected(IoOp::kStat, shown)) return -1;
  return Retried([&] { return ::fstatat(dir, name, st, flags); });
}

// Pins down what the name stands for, a symbolic link itself included, without opening it for
// reading or writing. OpenHeld can then open that same file even if the name has since been given
// to another.
int HoldAt(int dir, const char* name, const char* shown) {
  if (Injected(IoOp::kStat, shown)) return -1;
  return Retried([&] { return ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
}

int OpenHeld(int held, int flags, const char* shown) {
  if (Injected(IoOp::kOpen, shown)) return -1;
  // The /proc entry is itself a link that must be followed, so O_NOFOLLOW in `flags` would make
  // the open fail.
  const std::string path = ProcPathOf(held);
  return Retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC); });
}

int FileSystemType(int fd, long* type) {
  if (Injected(IoOp::kStat)) return -1;
  struct statfs fs;
  if (Retried([&] { return ::fstatfs(fd, &fs); }) != 0) return -1;
  *type = static_cast<long>(fs.f_type);
  return 0;
}

int ReadLinkAt(int dir, const char* name, std::string* text, const char* shown) {
  if (Injected(IoOp::kStat, shown)) return -1;
  char buffer[PATH_MAX];
  ssize_t length = Retried([&] { return ::readlinkat(dir, name, buffer, sizeof buffer); });
  if (length < 0) return -1;
  // readlinkat cuts a long text without an error, so a full buffer may hold only part of it and
  // counts as too long.
  if (static_cast<size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  text->assign(buffer, static_cast<size_t>(length));
  return 0;
}

int RenameAt(int dir, const char* from, const char* to, const char* shown) {
  if (Injected(IoOp::kRename, shown)) return -1;
  return Retried([&] { return ::renameat(dir, from, dir, to); });
}

// Both names must exist. They are swapped in one step, so neither is missing at any moment.
int ExchangeAt(int dir, const char* a, const char* b, const char* shown) {
  if (Injected(IoOp::kRename, shown)) return -1;
  return Retried([&] { return ::renameat2(dir, a, dir, b, RENAME_EXCHANGE); });
}

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to,
                      const char* shown) {
  if (Injected(IoOp::kRename, shown)) return -1;
  if (Retried([&] { return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE); }) == 0)
    return 0;
  // Other errors, such as EEXIST for a name already taken, are the answer itself and go back to
  // the caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without RENAME_NOREPLACE: link and unlink never replace.
  if (Retried([&] { return ::linkat(from_dir, from, to_dir, to, 0); }) != 0) return -1;
  // Until this succeeds the file has both names; if it fails, both remain and the caller gets -1.
  return Retried([&] { return ::unlinkat(from_dir, from, 0); });
}

int UnlinkAt(int dir, const char* name, const char* shown) {
  if (Injected(IoOp::kUnlink, shown)) return -1;
  return Retried([&] { return ::unlinkat(dir, name, 0); });
}

namespace {

// Adds the names of a block of raw entries ("." and ".." left out).
void AddNames(const char* block, ssize_t size, std::vector<std::string>* names) {
  for (ssize_t at = 0; at < size;) {
    const auto* entry = reinterpret_cast<const struct dirent64*>(block + at);
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
    // Entries vary in length, and each one says where the next begins.
    at += entry->d_reclen;
  }
}

// Reads the names of the directory `fd` from where it stands, unless
// `error_number` (returned) already says the listing failed. Raw entries,
// so that a listing costs only its reads.
int ReadEntries(int fd, int error_number, std::vector<std::string>* names) {
  names->clear();
  alignas(struct dirent64) char block[32768];
  while (error_number == 0) {
    const ssize_t got = Retried([&] { return ::getdents64(fd, block, sizeof block); });
    // Names from earlier blocks stay in the list when a later read fails, so the list counts only
    // if 0 is returned.
    if (got < 0) error_number = errno;
    if (got <= 0) break;
    AddNames(block, got, names);
  }
  return error_number;
}

}  // namespace

int ListDirectory(int dir, std::vector<std::string>* names, const char* shown) {
  // A fresh descriptor, because `dir` may be O_PATH, which cannot be listed; it also starts at the
  // first entry and leaves the position of `dir` alone.
  int fd = OpenAt(dir, ".", O_RDONLY | O_DIRECTORY, shown);
  if (fd < 0) return -1;
  const int error_number = ReadEntries(fd, Injected(IoOp::kRead, shown) ? errno : 0, names);
  ::close(fd);
  // Set after the close, which could have changed it.
  errno = error_number;
  return error_number == 0 ? 0 : -1;
}

// Needs a descriptor opened for reading, and leaves its position moved.
int ListOpenDirectory(int fd, std::vector<std::string>* names, const char* shown) {
  int error_number = Injected(IoOp::kRead, shown) ? errno : 0;
  // From the start: a directory read again from there shows what it holds
  // now, not what it held at the last listing.
  if (error_number == 0 && ::lseek(fd, 0, SEEK_SET) != 0) error_number = errno;
  error_number = ReadEntries(fd, error_number, names);
  errno = error_number;
  return error_number == 0 ? 0 : -1;
}

// Does not wait: a lock held through another open of the file gives EWOULDBLOCK, which
// DirectoryLock::Acquire takes as its sign to try again.
int LockExclusive(int fd) {
  if (Injected(IoOp::kOpen)) return -1;
  return Retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

int SetLease(int fd, int type) {
  if (Injected(IoOp::kStat)) return -1;
  return Retried([&] { return ::fcntl(fd, F_SETLEASE, type); });
}

ssize_t ListXattrOf(int fd, char* names, size_t size) {
  if (Injected(IoOp::kStat)) return -1;
  // Through /proc because the calls that take a descriptor refuse an O_PATH one.
  const std::string path = ProcPathOf(fd);
  return Retried([&] { return ::listxattr(path.c_str(), names, size); });
}

ssize_t GetXattrOf(int fd, const char* name, void* value, size_t size) {
  if (Injected(IoOp::kStat)) return -1;
  const std::string path = ProcPathOf(fd);
  return Retried([&] { return ::getxattr(path.c_str(), name, value, size); });
}

int FRemoveXattr(int fd, const char* name) {
  if (Injected(IoOp::kChmod)) return -1;
  return Retried([&] { return ::fremovexattr(fd, name); });
}

// This call, Seek, StatusFlags and SetStatusFlags do not ask the seam, so no injected fault
// reaches them.
int AccessAt(int dir, const char* name, int mode, int flags) {
  return Retried([&] { return ::faccessat(dir, name, mode, flags); });
}

off_t Seek(int fd, off_t offset, int whence) {
  return Retried([&] { return ::lseek(fd, offset, whence); });
}

int StatusFlags(int fd) {
  return Retried([&] { return ::fcntl(fd, F_GETFL); });
}

// F_SETFL replaces the changeable flags as a whole; to alter one, start from what StatusFlags
// gives.
int SetStatusFlags(int fd, int flags) {
  return Retried([&] { return ::fcntl(fd, F_SETFL, flags); });
}

int StatPath(const char* path, struct stat* st) {
  if (Injected(IoOp::kStat, path)) return -1;
  return Retried([&] { return ::stat(path, st); });
}

int MakeDirectoryAt(int dir, const char* name, mode_t mode, const char* shown) {
  if (Injected(IoOp::kCreate, shown)) return -1;
  return Retried([&] { return ::mkdirat(dir, name, mode); });
}

// `text` is stored as given, and its target need not exist.
int MakeLinkAt(const char* text, int dir, const char* name, const char* shown) {
  if (Injected(IoOp::kCreate, shown)) return -1;
  return Retried([&] { return ::symlinkat(text, dir, name); });
}

int MakeFifoAt(int dir, const char* name, mode_t mode, const char* shown) {
  if (Injected(IoOp::kCreate, shown)) return -1;
  return Retried([&] { return ::mkfifoat(dir, name, mode); });
}

int LinkAt(int from_dir, const char* from, int to_dir, const char* to, const char* shown) {
  if (Injected(IoOp::kCreate, shown)) return -1;
  return Retried([&] { return ::linkat(from_dir, from, to_dir, to, 0); });
}

int ChownAt(int dir, const char* name, uid_t owner, gid_t group, int flags, const char* shown) {
  if (Injected(IoOp::kChmod, shown)) return -1;
  return Retried([&] { return ::fchownat(dir, name, owner, group, flags); });
}

int ChmodAt(int dir, const char* name, mode_t mode, int flags, const char* shown) {
  if (Injected(IoOp::kChmod, shown)) return -1;
  return Retried([&] { return ::fchmodat(dir, name, mode, flags); });
}

// Blocks until the lock is free, unlike LockExclusive.
int LockWaiting(int fd) {
  if (Injected(IoOp::kOpen)) return -1;
  return Retried([&] { return ::flock(fd, LOCK_EX); });
}

// `pattern` must end in XXXXXX; mkdtemp writes the chosen name over it, so on success it holds the
// new directory's path.
int MakeTemporaryDirectory(std::string* pattern) {
  if (Injected(IoOp::kCreate, pattern->c_str())) return -1;
  // Not made again: a mkdir is never interrupted part of the way.
  return ::mkdtemp(pattern->data()) != nullptr ? 0 : -1;
}

// Counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096 give
// 4,096,000 bytes.
int FreeBytes(int fd, uint64_t* bytes) {
  if (Injected(IoOp::kStat)) return -1;
  struct statvfs st;
  if (Retried([&] { return ::fstatvfs(fd, &st); }) != 0) return -1;
  *bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return 0;
}

std::string WorkingDirectory() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

// Each part of the path must exist; otherwise the result is empty, as it is on any other failure.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? real : "";
}

// Makes earlier renames and creations in the directory durable, as far as it can: errors are not
// reported. It opens the directory anew because fsync refuses an O_PATH descriptor.
void SyncDirectoryAt(int dir) {
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace host
