#include "host/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/dos_error.h"
#include "host/host_calls.h"
#include "host/host_path.h"
#include "host/owner_rights.h"

namespace host {

namespace {

Failure OpenFailure() { return HostCallFailure(IoStep::kOpen); }

// The extended attribute names of the file open as `fd`, one string each;
// none when its file system keeps none.
Failure ListAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> list;
  for (;;) {
    ssize_t size = host::ListXattrOf(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? Failure() : OpenFailure();
    list.resize(static_cast<size_t>(size));
    if (size == 0) return {};
    size = host::ListXattrOf(fd, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return OpenFailure();  // ERANGE: the list grew meanwhile
  }
  for (size_t at = 0; at < list.size(); at += std::strlen(&list[at]) + 1)
    names->emplace_back(&list[at]);
  return {};
}

// One attribute's value; false (errno ENODATA) when the file has none.
bool ReadAttribute(int fd, const char* name, std::vector<char>* value) {
  for (;;) {
    ssize_t size = host::GetXattrOf(fd, name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    size = host::GetXattrOf(fd, name, value->data(), value->size());
    if (size >= 0) {
      value->resize(static_cast<size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool HasAttribute(int fd, const char* name, const std::vector<char>& value) {
  std::vector<char> mine(value.size() + 1);
  ssize_t size = host::FGetXattr(fd, name, mine.data(), mine.size());
  return size == static_cast<ssize_t>(value.size()) &&
         std::memcmp(mine.data(), value.data(), value.size()) == 0;
}

// Every attribute of the original on the copy, with its value. The ACL is an
// extended attribute too (system.posix_acl_access), so this keeps it along
// with the rest.
Failure CopyAttributes(int fd, int original_fd, const std::vector<std::string>& names) {
  std::vector<char> value;
  for (const std::string& name : names) {
    if (!ReadAttribute(original_fd, name.c_str(), &value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return OpenFailure();
    }
    if (HasAttribute(fd, name.c_str(), value)) continue;
    if (host::FSetXattr(fd, name.c_str(), value.data(), value.size()) != 0) {
      return runtime::Refused(kAccessDenied, Refusal::kAttributeNotKept, name);
    }
  }
  return {};
}

// What the copy got that the original has not: an ACL inherited from the
// directory's default ACL, above all.
Failure DropOtherAttributes(int fd, const std::vector<std::string>& kept) {
  std::vector<std::string> mine;
  if (Failure failure = ListAttributes(fd, &mine)) return failure;
  for (const std::string& name : mine) {
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if (host::FRemoveXattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return runtime::Refused(kAccessDenied, Refusal::kAttributeNotDropped, name);
    }
  }
  return {};
}

// A refusal about owners, with the owner and group it is about.
Failure OwnerRefusal(Refusal refusal, uid_t uid, gid_t gid, int host_errno = 0) {
  Failure failure = runtime::Refused(kAccessDenied, refusal);
  failure.uid = uid;
  failure.gid = gid;
  failure.host_errno = host_errno;
  return failure;
}

// Root, who may give a file to anyone, keeps the owner or refuses: a file of
// the game's that becomes root's may no longer be written by the game. A
// user who may not give files away keeps at least the group, if a member.
Failure KeepOwner(int fd, const struct stat& original, struct stat* mine) {
  if (mine->st_uid == original.st_uid && mine->st_gid == original.st_gid) return {};
  if (host::Fchown(fd, original.st_uid, original.st_gid) != 0) {
    if (IsRoot()) {
      return OwnerRefusal(Refusal::kOwnerNotKept, original.st_uid, original.st_gid, errno);
    }
    if (mine->st_gid != original.st_gid) host::Fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  }
  return host::Fstat(fd, mine) == 0 ? Failure() : OpenFailure();
}

// The owner of the directory a file lies in.
Failure DirectoryOwner(const HostDir& dir, struct stat* st) {
  return host::Fstat(dir.fd(), st) == 0 ? Failure() : OpenFailure();
}

// Under root, a file that does not belong to the owner of its directory and
// has other names, or belongs to root: another user may have linked a file
// of root's (or of a third user's) into a directory of its own, or moved
// one of root's there, to have root write it.
Failure RefuseForeignFile(const HostPlace& place) {
  const bool linked = place.st.st_nlink > 1, roots = place.st.st_uid == 0;
  if (!IsRoot()) return {};
  if (!linked && !roots) return RefuseUnlessOwnerCouldWrite(place);
  struct stat dir;
  if (Failure failure = DirectoryOwner(place.dir, &dir)) return failure;
  if (place.st.st_uid == dir.st_uid) return {};
  if (linked) return OwnerRefusal(Refusal::kForeignHardLink, place.st.st_uid, place.st.st_gid);
  return OwnerRefusal(Refusal::kRootsFile, dir.st_uid, dir.st_gid);
}

}  // namespace

bool IsReadOnly(const HostPlace& place) {
  if ((place.st.st_mode & 0222) == 0) return true;
  return host::AccessAt(place.dir.fd(), place.name.c_str(), W_OK, AT_EACCESS) != 0;
}

Failure FindWriteTarget(const HostPlace& named, HostPlace* target) {
  *target = named;
  if (!named.exists) return {};
  const bool linked = S_ISLNK(named.st.st_mode);
  bool trusted = true;
  if (linked) {
    if (Failure failure = FollowLinks(named, target, &trusted)) return failure;
    // Of another user's link nothing more is said: whether a file of root's
    // is there, or what it is, must not show.
    if (!trusted) return runtime::Refused(kAccessDenied, Refusal::kForeignLink);
    if (!target->exists) return runtime::Refused(kAccessDenied, Refusal::kLinkToNothing);
  }
  if (!S_ISREG(target->st.st_mode)) {
    if (!linked) return DosFailure(kAccessDenied);
    return runtime::Refused(kAccessDenied, Refusal::kLinkToNonFile);
  }
  return CheckWriteTarget(*target, trusted);
}

Failure CheckWriteTarget(const HostPlace& file, bool trusted) {
  // A link that another user planted would make this program write a file
  // of that user's choosing with this program's rights.
  if (!trusted) return runtime::Refused(kAccessDenied, Refusal::kForeignLink);
  if (IsReadOnly(file)) return runtime::Refused(kAccessDenied, Refusal::kReadOnly);
  return RefuseForeignFile(file);
}

Failure KeepAttributes(int fd, int original_fd, const struct stat& original) {
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenFailure();
  if (Failure failure = KeepOwner(fd, original, &mine)) return failure;
  std::vector<std::string> names;
  if (Failure failure = ListAttributes(original_fd, &names)) return failure;
  if (Failure failure = CopyAttributes(fd, original_fd, names)) return failure;
  if (Failure failure = DropOtherAttributes(fd, names)) return failure;
  // The mode last: taking an inherited ACL off leaves its mask in the group
  // bits. Only when they differ: file systems that keep no permissions
  // (FAT, some network mounts) give every file the same ones and refuse to
  // change them.
  if (host::Fstat(fd, &mine) != 0) return OpenFailure();
  mode_t mode = original.st_mode & 07777;
  if (mine.st_uid != original.st_uid) mode &= ~(S_ISUID | S_ISGID);
  if (mine.st_gid != original.st_gid) mode &= ~S_ISGID;
  if ((mine.st_mode & 07777) != mode && host::Fchmod(fd, mode) != 0) return OpenFailure();
  return {};
}

Failure KeepOwnerOf(int fd, const struct stat& original) {
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenFailure();
  return KeepOwner(fd, original, &mine);
}

Failure OwnLikeDirectory(int fd, const HostDir& directory) {
  if (!IsRoot()) return {};
  struct stat dir;
  if (Failure failure = DirectoryOwner(directory, &dir)) return failure;
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenFailure();
  if (mine.st_uid == dir.st_uid && mine.st_gid == dir.st_gid) return {};
  if (host::Fchown(fd, dir.st_uid, dir.st_gid) == 0) return {};
  return OwnerRefusal(Refusal::kOwnerNotGiven, dir.st_uid, dir.st_gid, errno);
}

}  // namespace host
