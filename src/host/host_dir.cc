#include "host/host_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <vector>

#include "host/dos_error.h"
#include "host/host_calls.h"
#include "host/host_path.h"

namespace host {

namespace {

// As many links as the kernel itself follows before it calls a path a loop.
constexpr int kMaxLinks = 40;

Failure LookFailure() { return HostCallFailure(IoStep::kOpen); }

// A directory on the way that is missing or no directory: path not found.
Failure WayFailure() {
  Failure failure = LookFailure();
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) failure.dos_error = kPathNotFound;
  return failure;
}

bool SameObject(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid;
}

// "/" is opened once a run: no user but root can change what it is.
Failure OpenRoot(HostDir* root) {
  static HostDir held;
  if (!held.valid()) {
    int fd = host::Open("/", O_PATH | O_DIRECTORY);
    if (fd < 0) return WayFailure();
    held = HostDir(fd, "/");
  }
  *root = held;
  return {};
}

// Whether only root and this user can rename, remove or replace the entry
// `child` of `parent` (their statuses): `parent` is theirs and no one else
// may write to it, or it is sticky and the entry is theirs too. The owner
// alone can change a directory's mode, and with an access list the group
// bits are its mask, so no other user is let write by one either.
bool OnlyWeCanChange(const struct stat& parent, const struct stat& child) {
  const uid_t me = host::EffectiveUser();
  auto ours = [me](uid_t uid) { return uid == 0 || uid == me; };
  if (!ours(parent.st_uid)) return false;
  if ((parent.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return (parent.st_mode & S_ISVTX) != 0 && ours(child.st_uid);
}

// The directories walked to, by host path, for the run, so that a walk
// repeats no open. One is used again only when the status of its name,
// taken on every walk, shows the very directory held: the same device,
// inode and owner. The held descriptor keeps the inode from being reused,
// so a directory or a link swapped in under the name never matches, and
// the walk then goes on as a first one would, refusals included. A name
// that only root and this user can change (OnlyWeCanChange) is not looked
// at again while the directory it is in is the one held when it was
// found. The last kHeldDirectories used are kept.
class HeldDirectories {
 public:
  const HostDir* Find(const std::string& path, const struct stat& status) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->dir.path() != path) continue;
      if (!SameObject(it->st, status)) {
        held_.erase(it);
        return nullptr;
      }
      return MoveToFront(it);
    }
    return nullptr;
  }
  // The directory held under `path` whose name only root and this user can
  // change, while `parent` is the directory it was found in.
  const HostDir* FindFixed(const HostDir& parent, const std::string& path) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->fixed_in.valid() && it->fixed_in.fd() == parent.fd() && it->dir.path() == path)
        return MoveToFront(it);
    }
    return nullptr;
  }
  // `fixed_in`, when valid, is the parent whose entry only root and this
  // user can change.
  void Keep(const HostDir& dir, const struct stat& st, const HostDir& fixed_in) {
    Forget(dir.path());
    held_.push_front({dir, st, fixed_in});
    if (held_.size() > kHeldDirectories) held_.pop_back();
  }
  void Forget(const std::string& path) {
    held_.remove_if([&](const Held& held) { return held.dir.path() == path; });
  }

 private:
  static constexpr size_t kHeldDirectories = 64;
  struct Held {
    HostDir dir;
    struct stat st;
    // Held open with it, so that its descriptor names it as long as the
    // entry is kept.
    HostDir fixed_in;
  };
  std::list<Held> held_;

  const HostDir* MoveToFront(std::list<Held>::iterator it) {
    held_.splice(held_.begin(), held_, it);
    return &held_.front().dir;
  }
};

HeldDirectories& TheHeldDirectories() {
  static HeldDirectories held;
  return held;
}

Failure Walk(const HostDir& start, std::string_view text, int* links, HostDir* dir);

// The directory a link leads to; `links` counts every link of the lookup.
Failure FollowDirectoryLink(const HostDir& parent, const std::string& name, const struct stat& link,
                            int* links, HostDir* target) {
  if (++*links > kMaxLinks) return DosFailure(kPathNotFound);
  std::string text;
  if (host::ReadLinkAt(parent.fd(), name.c_str(), &text, parent.PathOf(name).c_str()) != 0)
    return WayFailure();
  HostDir start = parent;
  if (text.starts_with('/')) {
    if (Failure failure = OpenRoot(&start)) return failure;
  }
  if (Failure failure = Walk(start, text, links, target)) return failure;
  struct stat st;
  if (host::Fstat(target->fd(), &st) != 0) return LookFailure();
  if (!LinkMayBeFollowed(link.st_uid, st.st_uid)) {
    return runtime::Refused(kAccessDenied, Refusal::kForeignDirectoryLink, parent.PathOf(name));
  }
  return {};
}

// The directory `name` of `parent`, whose status (lstat) is `st`.
Failure ChildLookedAt(const HostDir& parent, const std::string& name, const struct stat& st,
                      int* links, HostDir* child) {
  const std::string shown = parent.PathOf(name);
  if (S_ISLNK(st.st_mode)) return FollowDirectoryLink(parent, name, st, links, child);
  if (!S_ISDIR(st.st_mode)) {
    TheHeldDirectories().Forget(shown);
    return DosFailure(kPathNotFound);
  }
  if (const HostDir* held = TheHeldDirectories().Find(shown, st)) {
    *child = *held;
    return {};
  }
  int fd =
      host::OpenAt(parent.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, shown.c_str());
  if (fd < 0) return WayFailure();
  *child = HostDir(fd, shown);
  struct stat opened;
  if (host::Fstat(fd, &opened) != 0) return LookFailure();
  if (!SameObject(st, opened)) {
    *child = HostDir();
    return runtime::Refused(kAccessDenied, Refusal::kSwappedDirectory, shown);
  }
  struct stat parent_st;
  if (host::Fstat(parent.fd(), &parent_st) != 0) return LookFailure();
  TheHeldDirectories().Keep(*child, opened,
                            OnlyWeCanChange(parent_st, opened) ? parent : HostDir());
  return {};
}

Failure Child(const HostDir& parent, const std::string& name, int* links, HostDir* child) {
  const std::string shown = parent.PathOf(name);
  if (const HostDir* fixed = TheHeldDirectories().FindFixed(parent, shown)) {
    *child = *fixed;
    return {};
  }
  struct stat st;
  if (host::StatAt(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW, shown.c_str()) != 0) {
    TheHeldDirectories().Forget(shown);
    return WayFailure();
  }
  return ChildLookedAt(parent, name, st, links, child);
}

// Walks `text` ("a/../b", a link's text or a host path) from `start`.
Failure Walk(const HostDir& start, std::string_view text, int* links, HostDir* dir) {
  HostDir at = start;
  size_t from = 0;
  while (from <= text.size()) {
    size_t slash = text.find('/', from);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string part(text.substr(from, slash - from));
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The real parent, as the kernel takes ".." in a link's text.
      int fd = host::OpenAt(at.fd(), "..", O_PATH | O_DIRECTORY, at.path().c_str());
      if (fd < 0) return WayFailure();
      at = HostDir(fd, ParentPath(at.path()));
      continue;
    }
    HostDir next;
    if (Failure failure = Child(at, part, links, &next)) return failure;
    at = std::move(next);
  }
  *dir = std::move(at);
  return {};
}

// The kernel's own file systems, whose files are interfaces to the kernel:
// opening or reading one may block for good (/proc/kmsg), grow without end
// (/proc/self/pagemap) or do something (a control file). No file of LORD's
// is one.
struct KernelFileSystem {
  long type;  // statfs's f_type
  const char* name;
};
constexpr KernelFileSystem kKernelFileSystems[] = {
    {PROC_SUPER_MAGIC, "proc"},       {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},       {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"}, {0x62656570, "configfs"},
    {EFIVARFS_MAGIC, "efivarfs"},     {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},       {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"}, {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},         {BINFMTFS_MAGIC, "binfmt_misc"},
    {0x65735543, "fusectl"},
};

// What an entry's status says it is, when it is no regular file.
const char* KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  return "something else";
}

Failure RefuseAllButRegularFiles(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  return runtime::Refused(kAccessDenied, Refusal::kNotAFile, KindOf(st));
}

Failure RefuseKernelFileSystem(long type) {
  for (const KernelFileSystem& kernel : kKernelFileSystems) {
    if (kernel.type == type)
      return runtime::Refused(kAccessDenied, Refusal::kKernelFile, kernel.name);
  }
  return {};
}

// The entry held as `held` is the one whose status `place` has: the same
// object, a regular file, on a file system of files. A file mounted over
// one of the directory's names lies on a file system of its own, with
// another device.
Failure CheckHeld(const HostPlace& place, dev_t dir_device, int held) {
  struct stat st;
  if (host::Fstat(held, &st) != 0) return LookFailure();
  if (!SameObject(st, place.st)) return runtime::Refused(kAccessDenied, Refusal::kSwapped);
  if (Failure failure = RefuseAllButRegularFiles(st)) return failure;
  if (st.st_dev == dir_device) return {};
  long type = 0;
  if (host::FileSystemType(held, &type) != 0) return LookFailure();
  return RefuseKernelFileSystem(type);
}

// A link's text split into the directory it names and its last name ("."
// when it ends in a separator or names a directory by "." or "..").
void SplitLinkText(const std::string& text, std::string* directory, std::string* last) {
  size_t slash = text.find_last_of('/');
  *directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  *last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last->empty() || *last == "." || *last == "..") {
    *directory = text;
    *last = "";
  }
}

}  // namespace

HostDir::HostDir(int fd, std::string path)
    : fd_(std::make_shared<const Descriptor>(fd)), path_(std::move(path)) {}

HostDir::Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
  if (list_fd >= 0) ::close(list_fd);
}

int ListHeldDirectory(const HostDir& dir, std::vector<std::string>* names) {
  const HostDir::Descriptor& held = *dir.fd_;
  if (held.list_fd >= 0) return host::ListOpenDirectory(held.list_fd, names, dir.path().c_str());
  held.list_fd = host::OpenAt(held.fd, ".", O_RDONLY | O_DIRECTORY, dir.path().c_str());
  if (held.list_fd < 0) return -1;
  return host::ListOpenDirectory(held.list_fd, names, dir.path().c_str());
}

int HostDir::fd() const { return fd_ ? fd_->fd : -1; }

Failure FileSystemOf(const HostDir& dir, long* type, dev_t* device) {
  const HostDir::Descriptor& held = *dir.fd_;
  if (!held.file_system_known) {
    struct stat st;
    if (host::FileSystemType(held.fd, &held.file_system_type) != 0 ||
        host::Fstat(held.fd, &st) != 0)
      return LookFailure();
    held.device = st.st_dev;
    held.file_system_known = true;
  }
  *type = held.file_system_type;
  *device = held.device;
  return {};
}

std::string HostDir::PathOf(std::string_view name) const {
  std::string path = path_;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

bool LinkMayBeFollowed(uid_t link_owner, uid_t target_owner) {
  return link_owner == 0 || link_owner == host::EffectiveUser() || link_owner == target_owner;
}

Failure OpenHostDirectory(const std::string& path, HostDir* dir) {
  if (!path.starts_with('/')) return DosFailure(kPathNotFound);
  HostDir root;
  if (Failure failure = OpenRoot(&root)) return failure;
  int links = 0;
  return Walk(root, path, &links, dir);
}

std::string RealPathOf(const HostDir& dir) {
  char path[PATH_MAX];
  const std::string held = "/proc/self/fd/" + std::to_string(dir.fd());
  const ssize_t length = ::readlink(held.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path || path[0] != '/') return "";
  const std::string real(path, length);
  return real.ends_with(" (deleted)") ? "" : real;
}

Failure OpenChildDirectory(const HostDir& parent, const std::string& name, HostDir* child) {
  int links = 0;
  return Child(parent, name, &links, child);
}

Failure OpenChildDirectory(const HostPlace& entry, HostDir* child) {
  if (!entry.exists) return DosFailure(kPathNotFound);
  int links = 0;
  return ChildLookedAt(entry.dir, entry.name, entry.st, &links, child);
}

bool HeldFixedChild(const HostDir& parent, const std::string& name, HostDir* child) {
  const HostDir* fixed = TheHeldDirectories().FindFixed(parent, parent.PathOf(name));
  if (fixed != nullptr) *child = *fixed;
  return fixed != nullptr;
}

Failure LookAt(const HostDir& dir, const std::string& name, HostPlace* place) {
  place->dir = dir;
  place->name = name;
  place->st = {};
  const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  place->exists =
      host::StatAt(dir.fd(), name.c_str(), &place->st, flags, place->path().c_str()) == 0;
  if (place->exists || errno == ENOENT) return {};
  return LookFailure();
}

Failure FollowLinks(const HostPlace& link, HostPlace* end, bool* trusted) {
  HostPlace at = link;
  std::vector<uid_t> owners;
  int links = 0;
  while (at.exists && S_ISLNK(at.st.st_mode)) {
    if (owners.size() == kMaxLinks) return runtime::Refused(kAccessDenied, Refusal::kLinkLoop);
    owners.push_back(at.st.st_uid);
    std::string text;
    if (host::ReadLinkAt(at.dir.fd(), at.name.c_str(), &text, at.path().c_str()) != 0)
      return LookFailure();
    HostDir start = at.dir;
    if (text.starts_with('/')) {
      if (Failure failure = OpenRoot(&start)) return failure;
    }
    std::string directory, last;
    SplitLinkText(text, &directory, &last);
    HostDir dir;
    Failure failure = Walk(start, directory, &links, &dir);
    if (!failure) failure = LookAt(dir, last, &at);
    // What stops another user's link on its way is not said: it could tell
    // that user what lies in a directory of root's.
    if (failure && !LinkMayBeFollowed(owners.back(), ::geteuid()))
      return runtime::Refused(kAccessDenied, Refusal::kForeignLink);
    if (failure) return failure;
  }
  // A link to nothing is trusted only as root's or this user's.
  *trusted = true;
  for (uid_t owner : owners) {
    if (!LinkMayBeFollowed(owner, at.exists ? at.st.st_uid : 0)) *trusted = false;
  }
  *end = std::move(at);
  return {};
}

bool NameHolds(const HostDir& dir, const std::string& name, const struct stat& file) {
  struct stat st;
  return host::StatAt(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW, dir.PathOf(name).c_str()) ==
             0 &&
         st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

namespace {

bool IsOneOf(const struct stat& st, const std::vector<struct stat>& files) {
  for (const struct stat& file : files) {
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
  }
  return false;
}

}  // namespace

void RemoveOwnFiles(const HostDir& dir, std::vector<std::string> names,
                    const std::vector<struct stat>& files) {
  // Another user may go on swapping names while the files are searched
  // for: a name may hold another file by the time it is removed, and a pass
  // along the names may miss a file as it moves to a name already passed.
  // So the search goes on until several passes in a row find none.
  // Two of them swapped with each other are both removed, whatever the
  // timing: each name removed holds one of them.
  constexpr int kAttempts = 256;
  constexpr int kLooksFindingNothing = 4;
  for (int attempt = 0, nothing = 0; attempt < kAttempts && nothing < kLooksFindingNothing;
       ++attempt) {
    bool found = false;
    for (const std::string& entry : names) {
      struct stat st;
      if (host::StatAt(dir.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW,
                       dir.PathOf(entry).c_str()) != 0 ||
          !IsOneOf(st, files))
        continue;
      found = true;
      host::UnlinkAt(dir.fd(), entry.c_str(), dir.PathOf(entry).c_str());
    }
    nothing = found || attempt == 0 ? 0 : nothing + 1;
    if (host::ListDirectory(dir.fd(), &names, dir.path().c_str()) != 0) return;
  }
}

Failure FollowTrustedLinks(const HostPlace& link, HostPlace* end) {
  bool trusted = true;
  if (Failure failure = FollowLinks(link, end, &trusted)) return failure;
  if (!trusted) return runtime::Refused(kAccessDenied, Refusal::kForeignLink);
  return {};
}

Failure OpenPlace(const HostPlace& place, int flags, int* fd) {
  *fd = -1;
  if (!place.exists) return DosFailure(kFileNotFound);
  // Everything that decides whether to open is learnt without opening.
  if (Failure failure = RefuseAllButRegularFiles(place.st)) return failure;
  long dir_type = 0;
  dev_t dir_device = 0;
  if (Failure failure = FileSystemOf(place.dir, &dir_type, &dir_device)) return failure;
  if (Failure failure = RefuseKernelFileSystem(dir_type)) return failure;
  const std::string shown = place.path();
  const int held = host::HoldAt(place.dir.fd(), place.name.c_str(), shown.c_str());
  if (held < 0) {
    // The name became a link, or went, since its status was taken.
    if (errno == ELOOP || errno == ENOENT)
      return runtime::Refused(kAccessDenied, Refusal::kSwapped);
    return LookFailure();
  }
  Failure failure = CheckHeld(place, dir_device, held);
  if (!failure && (flags & O_PATH) != 0) {
    *fd = held;
    return {};
  }
  if (!failure && (*fd = host::OpenHeld(held, flags, shown.c_str())) < 0) failure = LookFailure();
  host::Close(held);
  return failure;
}

}  // namespace host
