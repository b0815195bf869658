#include "dosfiles/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dosfiles/dos_error.h"
#include "dosfiles/host_calls.h"

namespace dosfiles {

namespace {

std::string g_refusal;

int OpenError() { return DosErrorFromErrno(errno, IoStep::kOpen); }

bool IsRoot() { return ::geteuid() == 0; }

// The extended attribute names of the file open as `fd`, one string each;
// none when its file system keeps none.
int ListAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> list;
  for (;;) {
    ssize_t size = host::ListXattrOf(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : OpenError();
    list.resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    size = host::ListXattrOf(fd, list.data(), list.size());
    if (size >= 0) {
      list.resize(static_cast<size_t>(size));
      break;
    }
    if (errno != ERANGE) return OpenError();  // ERANGE: the list grew meanwhile
  }
  for (size_t at = 0; at < list.size(); at += std::strlen(&list[at]) + 1)
    names->emplace_back(&list[at]);
  return 0;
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
int CopyAttributes(int fd, int original_fd, const std::vector<std::string>& names) {
  std::vector<char> value;
  for (const std::string& name : names) {
    if (!ReadAttribute(original_fd, name.c_str(), &value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return OpenError();
    }
    if (HasAttribute(fd, name.c_str(), value)) continue;
    if (host::FSetXattr(fd, name.c_str(), value.data(), value.size()) != 0) {
      return Refuse(kAccessDenied, "has an extended attribute (" + name + ") that cannot be kept");
    }
  }
  return 0;
}

// What the copy got that the original has not: an ACL inherited from the
// directory's default ACL, above all.
int DropOtherAttributes(int fd, const std::vector<std::string>& kept) {
  std::vector<std::string> mine;
  if (int error = ListAttributes(fd, &mine)) return error;
  for (const std::string& name : mine) {
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if (host::FRemoveXattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return Refuse(kAccessDenied, "would gain an extended attribute (" + name +
                                       ") from its directory that cannot be taken off");
    }
  }
  return 0;
}

std::string OwnerText(uid_t uid, gid_t gid) {
  return "user " + std::to_string(uid) + ", group " + std::to_string(gid);
}

// Root, who may give a file to anyone, keeps the owner or refuses: a file of
// the game's that becomes root's may no longer be written by the game. A
// user who may not give files away keeps at least the group, if a member.
int KeepOwner(int fd, const struct stat& original, struct stat* mine) {
  if (mine->st_uid == original.st_uid && mine->st_gid == original.st_gid) return 0;
  if (host::Fchown(fd, original.st_uid, original.st_gid) != 0) {
    if (IsRoot()) {
      return Refuse(kAccessDenied, "cannot keep its owner (" +
                                       OwnerText(original.st_uid, original.st_gid) +
                                       "): " + std::strerror(errno));
    }
    if (mine->st_gid != original.st_gid) host::Fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  }
  return host::Fstat(fd, mine) == 0 ? 0 : OpenError();
}

// The owner of the directory a file lies in.
int DirectoryOwner(const HostDir& dir, struct stat* st) {
  return host::Fstat(dir.fd(), st) == 0 ? 0 : OpenError();
}

// Under root, a file with other names that does not belong to the owner of
// its directory: another user may have linked a file of root's (or of a
// third user's) into a directory of its own, to have root write it.
int RefuseForeignHardLink(const HostPlace& place) {
  if (!IsRoot() || place.st.st_nlink <= 1) return 0;
  struct stat dir;
  if (int error = DirectoryOwner(place.dir, &dir)) return error;
  if (place.st.st_uid == dir.st_uid) return 0;
  return Refuse(kAccessDenied, "has other names (hard links) and belongs to " +
                                   OwnerText(place.st.st_uid, place.st.st_gid) +
                                   ", not to the owner of its directory: it is not written");
}

}  // namespace

std::string TakeRefusal() {
  std::string phrase = std::move(g_refusal);
  g_refusal.clear();
  return phrase;
}

int Refuse(int dos_error, std::string phrase) {
  g_refusal = std::move(phrase);
  return dos_error;
}

bool IsReadOnly(const HostPlace& place) {
  if ((place.st.st_mode & 0222) == 0) return true;
  return ::faccessat(place.dir.fd(), place.name.c_str(), W_OK, AT_EACCESS) != 0;
}

int FindWriteTarget(const HostPlace& named, HostPlace* target) {
  *target = named;
  if (!named.exists) return 0;
  const bool linked = S_ISLNK(named.st.st_mode);
  bool trusted = true;
  if (linked) {
    if (int error = FollowLinks(named, target, &trusted)) return error;
    if (!target->exists) return Refuse(kAccessDenied, "is a symbolic link to a missing file");
  }
  if (!S_ISREG(target->st.st_mode)) {
    if (!linked) return kAccessDenied;
    return Refuse(kAccessDenied, "is a symbolic link to something that is not a file");
  }
  return CheckWriteTarget(*target, trusted);
}

int CheckWriteTarget(const HostPlace& file, bool trusted) {
  // A link that another user planted would make this program write a file
  // of that user's choosing with this program's rights.
  if (!trusted) {
    return Refuse(kAccessDenied, "is a symbolic link of another user: it is not followed");
  }
  if (IsReadOnly(file))
    return Refuse(kAccessDenied, "is read-only: it may not be written by this user");
  return RefuseForeignHardLink(file);
}

int KeepAttributes(int fd, int original_fd, const struct stat& original) {
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenError();
  if (int error = KeepOwner(fd, original, &mine)) return error;
  std::vector<std::string> names;
  if (int error = ListAttributes(original_fd, &names)) return error;
  if (int error = CopyAttributes(fd, original_fd, names)) return error;
  if (int error = DropOtherAttributes(fd, names)) return error;
  // The mode last: taking an inherited ACL off leaves its mask in the group
  // bits. Only when they differ: file systems that keep no permissions
  // (FAT, some network mounts) give every file the same ones and refuse to
  // change them.
  if (host::Fstat(fd, &mine) != 0) return OpenError();
  mode_t mode = original.st_mode & 07777;
  if (mine.st_uid != original.st_uid) mode &= ~(S_ISUID | S_ISGID);
  if (mine.st_gid != original.st_gid) mode &= ~S_ISGID;
  if ((mine.st_mode & 07777) != mode && host::Fchmod(fd, mode) != 0) return OpenError();
  return 0;
}

int OwnLikeDirectory(int fd, const HostDir& directory) {
  if (!IsRoot()) return 0;
  struct stat dir;
  if (int error = DirectoryOwner(directory, &dir)) return error;
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenError();
  if (mine.st_uid == dir.st_uid && mine.st_gid == dir.st_gid) return 0;
  if (host::Fchown(fd, dir.st_uid, dir.st_gid) == 0) return 0;
  return Refuse(kAccessDenied, "cannot be given the owner of its directory (" +
                                   OwnerText(dir.st_uid, dir.st_gid) +
                                   "): " + std::strerror(errno));
}

}  // namespace dosfiles
