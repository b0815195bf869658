// The files of the dry run's copy: which are read from the host and how,
// their stand-ins, and what the watched copies held before the command.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cli/mirror.h"
#include "host/host_calls.h"
#include "host/owner_rights.h"
#include "host/write_target.h"

namespace cli {

namespace {

constexpr size_t kBlock = 1 << 16;
// An append changes a file in place only among its last 128 bytes (the
// end-of-text marks it cuts or blanks); so much of the end is kept aside.
constexpr size_t kKeptTail = 4096;
// What each file's name costs the copy, beyond its blocks.
constexpr uint64_t kBytesPerName = 4096;

bool IsRoot() { return ::geteuid() == 0; }

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The kernel's own files: reading one may block, have effects, or never
// end (/proc/kmsg, /proc/self/pagemap), and none of them is a game's.
bool IsKernelFileSystem(long type) {
  static const long kTypes[] = {
      PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC,  TRACEFS_MAGIC,  SECURITYFS_MAGIC,
      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,   EFIVARFS_MAGIC, PSTOREFS_MAGIC,
      SELINUX_MAGIC,      SMACK_MAGIC,         BINFMTFS_MAGIC, NSFS_MAGIC,
      0x62656570,   // configfs
      0x65735543};  // fusectl
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Under root, a file with other names that does not belong to the owner of
// its directory: the game's user may have linked a file of root's there
// (where the kernel lets it), and its text is not the game's to show.
bool IsForeignHardLink(const host::HostPlace& place) {
  if (!IsRoot() || place.st.st_nlink <= 1) return false;
  struct stat dir;
  return host::Fstat(place.dir.fd(), &dir) != 0 || dir.st_uid != place.st.st_uid;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid;
}

// The regular file at `place`, held without being opened (O_PATH opens
// nothing: no FIFO waits, no device acts), when it is what was looked at
// and no kernel file; -1 otherwise (*kernel_file tells which).
int HoldRegularFile(const host::HostPlace& place, bool* kernel_file) {
  *kernel_file = false;
  const std::string shown = place.path();
  const int fd = host::OpenAt(place.dir.fd(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC,
                              shown.c_str());
  if (fd < 0) return -1;
  struct stat st;
  struct statfs fs;
  if (host::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, place.st)) {
    *kernel_file = ::fstatfs(fd, &fs) != 0 || IsKernelFileSystem(static_cast<long>(fs.f_type));
    if (!*kernel_file) return fd;
  }
  ::close(fd);
  return -1;
}

// The file held as `held`, opened for reading: the very file looked at.
int OpenHeld(int held, const struct stat& looked_at) {
  const std::string name = "/proc/self/fd/" + std::to_string(held);
  const int fd = host::Open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && host::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, looked_at))
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool CopyRange(int in, int out, off_t from, off_t to, off_t* end) {
  std::vector<char> buffer(kBlock);
  for (off_t at = from; at < to;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(kBlock, to - at));
    const ssize_t got = host::PRead(in, buffer.data(), want, at);
    if (got < 0) return false;
    if (got == 0) break;  // it was cut meanwhile: copied as far as it goes
    if (::pwrite(out, buffer.data(), static_cast<size_t>(got), at) != got) return false;
    at += got;
    *end = at;
  }
  return true;
}

// Copies the file open as `in` to `out` as sparse as it is: its holes are
// skipped, and stay holes in the copy.
bool CopySparse(int in, int out, off_t size) {
  off_t end = 0;
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    if (data < 0) data = at;
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    hole = hole < 0 ? size : std::min(hole, size);
    if (!CopyRange(in, out, data, hole, &end)) return false;
    if (end < hole) return ::ftruncate(out, end) == 0;
    at = hole;
  }
  return ::ftruncate(out, size) == 0;
}

}  // namespace

void Mirror::PlanFile(const host::HostPlace& place, const std::string& real,
                      const std::vector<uid_t>& owners, Reached* reached) {
  auto [at, added] = files_.try_emplace(real);
  PendingFile& file = at->second;
  if (added) file.place = place;
  reached->kind = Reach::kHidden;
  if (!S_ISREG(place.st.st_mode)) {
    file.stand_in_fifo = true;
    return;
  }
  // The link rule, for every link on the way.
  for (uid_t owner : owners) {
    if (!host::LinkMayBeFollowed(owner, place.st.st_uid)) return;
  }
  if (IsForeignHardLink(place)) {
    file.foreign_hard_link = true;
    return;
  }
  // What the owner of its directory may not read is not read here either.
  if (host::RefuseUnlessOwnerCouldRead(place)) return;
  bool kernel_file = false;
  if (file.held < 0 && !file.stand_in_fifo) file.held = HoldRegularFile(file.place, &kernel_file);
  if (kernel_file) file.stand_in_fifo = true;
  if (file.held < 0) return;
  reached->kind = Reach::kFile;
  reached->size = file.place.st.st_size;
}

uint64_t Mirror::BytesToCopy() const {
  uint64_t bytes = 0;
  for (const auto& [real, file] : files_) {
    bytes += kBytesPerName;
    if (file.held >= 0) bytes += static_cast<uint64_t>(file.place.st.st_blocks) * 512;
  }
  return bytes;
}

bool Mirror::CopyFiles() {
  for (auto& [real, file] : files_) {
    if (!(file.stand_in_fifo ? MakeStandInFifo(real, file) : CopyFile(real, file))) return false;
    if (file.held >= 0) ::close(file.held);
    file.held = -1;
  }
  return true;
}

bool Mirror::MakeStandInFifo(const std::string& real, const PendingFile& file) {
  const int dir = MirrorDirectory(ParentOf(real));
  if (dir < 0) return false;
  const std::string name = BaseOf(real);
  const bool made = ::mkfifoat(dir, name.c_str(), 0600) == 0;
  if (made && IsRoot())
    (void)::fchownat(dir, name.c_str(), file.place.st.st_uid, file.place.st.st_gid,
                     AT_SYMLINK_NOFOLLOW);
  if (made) (void)::fchmodat(dir, name.c_str(), file.place.st.st_mode & 07777, 0);
  ::close(dir);
  return made || Fail("make the FIFO", CopyOf(real));
}

// A file copied with its bytes where they may be read, else empty: with no
// permissions (what cannot be read on the host cannot be read in the copy),
// or, for a foreign file with other names, with its own and another name.
bool Mirror::CopyFile(const std::string& real, const PendingFile& file) {
  const int dir = MirrorDirectory(ParentOf(real));
  if (dir < 0) return false;
  const std::string copy = CopyOf(real), name = BaseOf(real);
  const int out =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool made = out >= 0 || Fail("create", copy);
  if (made) made = CopyInto(out, file, real);
  struct stat made_st;
  if (made && file.foreign_hard_link) {
    // Named by its inode, which no other file of the copy has.
    made = ::fstat(out, &made_st) == 0 || Fail("look at", copy);
    const std::string other = std::to_string(made_st.st_ino);
    made =
        made && (::linkat(dir, name.c_str(), names_, other.c_str(), 0) == 0 || Fail("link", copy));
  }
  if (out >= 0) ::close(out);
  ::close(dir);
  return made;
}

// The bytes, owner and mode of the copy open as `out`.
bool Mirror::CopyInto(int out, const PendingFile& file, const std::string& real) {
  const struct stat& st = file.place.st;
  const int in = file.held >= 0 ? OpenHeld(file.held, st) : -1;
  mode_t mode = in >= 0 || file.foreign_hard_link ? st.st_mode & 07777 : 0;
  if (in >= 0) {
    const bool copied = CopySparse(in, out, st.st_size);
    ::close(in);
    if (!copied) return Fail("copy", real);
    // A file this user may not write is one the copy may not be written
    // either, whoever owns the copy.
    if (!IsRoot() && host::IsReadOnly(file.place)) mode &= ~0222;
  }
  if (IsRoot() && ::fchown(out, st.st_uid, st.st_gid) != 0)
    return Fail("set the owner of", CopyOf(real));
  ::fchmod(out, mode);
  return true;
}

bool Mirror::KeepBefore() {
  for (Watched& file : watched_) {
    struct stat st;
    const int fd = OpenCopyForReading(file.copy, &st);
    if (fd < 0) continue;
    file.existed = true;
    file.looked = st;
    if (file.hidden) {
      ::close(fd);
      continue;
    }
    std::string tail(static_cast<size_t>(std::min<off_t>(st.st_size, kKeptTail)), '\0');
    const off_t tail_at = st.st_size - static_cast<off_t>(tail.size());
    if (::pread(fd, tail.data(), tail.size(), tail_at) != static_cast<ssize_t>(tail.size())) {
      ::close(fd);
      return Fail("read", file.copy);
    }
    file.before = TextSource(fd, st.st_size, std::move(tail));
  }
  return true;
}

}  // namespace cli
