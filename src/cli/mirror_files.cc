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
#include "host/dos_error.h"
#include "host/host_calls.h"
#include "host/host_path.h"
#include "host/owner_rights.h"
#include "host/write_target.h"

namespace cli {

using runtime::Failure;

namespace {

constexpr size_t kBlock = 1 << 16;
// An append changes a file in place only among its last 128 bytes (the
// end-of-text marks it cuts or blanks); so much of the end is kept aside.
constexpr size_t kKeptTail = 4096;
// What each file's name costs the copy, beyond its blocks.
constexpr uint64_t kBytesPerName = 4096;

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
  if (!host::IsRoot() || place.st.st_nlink <= 1) return false;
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
  const int fd =
      host::OpenAt(place.dir.fd(), place.name.c_str(), O_PATH | O_NOFOLLOW, shown.c_str());
  if (fd < 0) return -1;
  struct stat st;
  long type = 0;
  if (host::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, place.st)) {
    *kernel_file = host::FileSystemType(fd, &type) != 0 || IsKernelFileSystem(type);
    if (!*kernel_file) return fd;
  }
  host::Close(fd);  // held only: its close has nothing to report
  return -1;
}

// The file held as `held`, opened for reading: the very file looked at.
int OpenHeld(int held, const struct stat& looked_at, const std::string& shown) {
  const int fd = host::OpenHeld(held, O_RDONLY | O_NONBLOCK | O_NOCTTY, shown.c_str());
  struct stat st;
  if (fd >= 0 && host::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, looked_at))
    return fd;
  if (fd >= 0) host::Close(fd);  // only read
  return -1;
}

bool CopyRange(int in, int out, off_t from, off_t to, off_t* end) {
  std::vector<char> buffer(kBlock);
  for (off_t at = from; at < to;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(kBlock, to - at));
    const ssize_t got = host::PRead(in, buffer.data(), want, at);
    if (got < 0) return false;
    if (got == 0) break;  // it was cut meanwhile: copied as far as it goes
    if (host::PWriteAll(out, buffer.data(), static_cast<size_t>(got), at) != 0) return false;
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
    off_t data = host::Seek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    if (data < 0) data = at;
    if (data >= size) break;
    off_t hole = host::Seek(in, data, SEEK_HOLE);
    hole = hole < 0 ? size : std::min(hole, size);
    if (!CopyRange(in, out, data, hole, &end)) return false;
    if (end < hole) return host::Ftruncate(out, end) == 0;
    at = hole;
  }
  return host::Ftruncate(out, size) == 0;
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

Failure Mirror::CopyFiles() {
  for (auto& [real, file] : files_) {
    Failure failure = file.stand_in_fifo ? MakeStandInFifo(real, file) : CopyFile(real, file);
    if (failure) return failure;
    if (file.held >= 0) host::Close(file.held);  // held only
    file.held = -1;
  }
  return {};
}

Failure Mirror::MakeStandInFifo(const std::string& real, const PendingFile& file) {
  host::HostDir dir;
  if (Failure failure = MirrorDirectory(host::ParentPath(real), &dir)) return failure;
  const std::string name = host::BaseName(real), copy = CopyOf(real);
  const struct stat& st = file.place.st;
  if (host::MakeFifoAt(dir.fd(), name.c_str(), 0600, copy.c_str()) != 0)
    return Fail("make the FIFO", copy);
  if (host::IsRoot() && host::ChownAt(dir.fd(), name.c_str(), st.st_uid, st.st_gid,
                                      AT_SYMLINK_NOFOLLOW, copy.c_str()) != 0)
    return Fail("set the owner of", copy);
  if (host::ChmodAt(dir.fd(), name.c_str(), st.st_mode & 07777, 0, copy.c_str()) != 0)
    return Fail("set the mode of", copy);
  return {};
}

// A file copied with its bytes where they may be read, else empty: with no
// permissions (what cannot be read on the host cannot be read in the copy),
// or, for a foreign file with other names, with its own and another name.
// Its close is checked: a copy whose last bytes were not written is no copy.
Failure Mirror::CopyFile(const std::string& real, const PendingFile& file) {
  host::HostDir dir;
  if (Failure failure = MirrorDirectory(host::ParentPath(real), &dir)) return failure;
  const std::string copy = CopyOf(real), name = host::BaseName(real);
  const int out =
      host::CreateAt(dir.fd(), name.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW, 0600, copy.c_str());
  if (out < 0) return Fail("create", copy);
  Failure failure = CopyInto(out, file, real);
  struct stat made;
  if (!failure && file.foreign_hard_link) {
    // Named by its inode, which no other file of the copy has.
    if (host::Fstat(out, &made) != 0) failure = Fail("look at", copy);
    const std::string other = std::to_string(made.st_ino);
    if (!failure &&
        host::LinkAt(dir.fd(), name.c_str(), names_.fd(), other.c_str(), copy.c_str()) != 0)
      failure = Fail("link", copy);
  }
  if (host::Close(out) != 0 && !failure) failure = Fail("write", copy);
  return failure;
}

// The bytes, owner and mode of the copy open as `out`.
Failure Mirror::CopyInto(int out, const PendingFile& file, const std::string& real) {
  const struct stat& st = file.place.st;
  const int in = file.held >= 0 ? OpenHeld(file.held, st, real) : -1;
  mode_t mode = in >= 0 || file.foreign_hard_link ? st.st_mode & 07777 : 0;
  if (in >= 0) {
    Failure failure;
    if (!CopySparse(in, out, st.st_size)) failure = Fail("copy", real);
    host::Close(in);  // only read
    if (failure) return failure;
    // A file this user may not write is one the copy may not be written
    // either, whoever owns the copy.
    if (!host::IsRoot() && host::IsReadOnly(file.place)) mode &= ~0222;
  }
  if (host::IsRoot() && host::Fchown(out, st.st_uid, st.st_gid) != 0)
    return Fail("set the owner of", CopyOf(real));
  if (host::Fchmod(out, mode) != 0) return Fail("set the mode of", CopyOf(real));
  return {};
}

// What the watched copy held before the command: its status and, unless
// hidden, its text, kept open, with its end kept aside.
Failure Mirror::KeepBeforeOf(Watched* file) {
  struct stat st;
  const int fd = OpenCopyForReading(file->copy, &st);
  if (fd < 0) return {};
  file->existed = true;
  file->looked = st;
  if (file->hidden) {
    host::Close(fd);  // only read
    return {};
  }
  std::string tail(static_cast<size_t>(std::min<off_t>(st.st_size, kKeptTail)), '\0');
  const off_t tail_at = st.st_size - static_cast<off_t>(tail.size());
  if (host::PRead(fd, tail.data(), tail.size(), tail_at) != static_cast<ssize_t>(tail.size())) {
    Failure failure = Fail("read", file->copy);
    host::Close(fd);  // only read
    return failure;
  }
  file->before = TextSource(fd, st.st_size, std::move(tail));
  return {};
}

Failure Mirror::KeepBefore() {
  for (Watched& file : watched_) {
    if (Failure failure = KeepBeforeOf(&file)) return failure;
  }
  return {};
}

}  // namespace cli
