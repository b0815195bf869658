#include "dosfiles/write_target.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dosfiles/dos_error.h"
#include "dosfiles/host_calls.h"

namespace dosfiles {

namespace {

// As many links as the kernel itself follows before it calls a path a loop.
constexpr int kMaxLinks = 40;

std::string g_refusal;

int OpenError() { return DosErrorFromErrno(errno, IoStep::kOpen); }

bool ReadLink(const std::string& path, std::string* target) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

// The extended attribute names of a file, NUL-separated; empty when it has
// none or its file system keeps none.
int ListAttributes(const std::string& path, std::vector<char>* names) {
  for (;;) {
    ssize_t size = host::ListXattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : OpenError();
    names->resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    size = host::ListXattr(path.c_str(), names->data(), names->size());
    if (size >= 0) {
      names->resize(static_cast<size_t>(size));
      return 0;
    }
    if (errno != ERANGE) return OpenError();  // ERANGE: the list grew meanwhile
  }
}

// One attribute's value; false (errno ENODATA) when the file has none.
bool ReadAttribute(const std::string& path, const char* name, std::vector<char>* value) {
  for (;;) {
    ssize_t size = host::GetXattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    size = host::GetXattr(path.c_str(), name, value->data(), value->size());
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

// The ACL is an extended attribute too (system.posix_acl_access), so this
// keeps it along with the rest.
int CopyAttributes(int fd, const std::string& path) {
  std::vector<char> names;
  if (int error = ListAttributes(path, &names)) return error;
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!ReadAttribute(path, name, &value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return OpenError();
    }
    if (HasAttribute(fd, name, value)) continue;
    if (host::FSetXattr(fd, name, value.data(), value.size()) != 0) {
      return Refuse(kAccessDenied,
                    std::string("has an extended attribute (") + name + ") that cannot be kept");
    }
  }
  return 0;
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

std::string HostDirectoryOf(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

bool IsReadOnly(const struct stat& st, const std::string& host_path) {
  if ((st.st_mode & 0222) == 0) return true;
  return ::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0;
}

int FindWriteTarget(const std::string& host_path, WriteTarget* target) {
  std::string path = host_path;
  std::vector<uid_t> link_owners;
  struct stat st;
  for (;;) {
    if (host::Lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return OpenError();
      if (!link_owners.empty())
        return Refuse(kAccessDenied, "is a symbolic link to a missing file");
      *target = WriteTarget{path, false, {}};
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (link_owners.size() == kMaxLinks)
      return Refuse(kAccessDenied, "is a loop of symbolic links");
    link_owners.push_back(st.st_uid);
    std::string next;
    if (!ReadLink(path, &next)) return OpenError();
    path = next.front() == '/' ? next : HostDirectoryOf(path) + "/" + next;
  }
  if (!S_ISREG(st.st_mode)) {
    if (link_owners.empty()) return kAccessDenied;
    return Refuse(kAccessDenied, "is a symbolic link to something that is not a file");
  }
  // A link that another user planted would make this program write a file
  // of its own choosing with this program's rights.
  const uid_t me = ::geteuid();
  for (uid_t owner : link_owners) {
    if (owner != me && owner != st.st_uid) {
      return Refuse(kAccessDenied, "is a symbolic link of another user: it is not followed");
    }
  }
  if (IsReadOnly(st, path))
    return Refuse(kAccessDenied, "is read-only: it may not be written by this user");
  *target = WriteTarget{path, true, st};
  return 0;
}

int KeepAttributes(int fd, const std::string& host_path, const struct stat& original) {
  struct stat mine;
  if (host::Fstat(fd, &mine) != 0) return OpenError();
  if (mine.st_uid != original.st_uid || mine.st_gid != original.st_gid) {
    // Only root may give a file away; a member of the old group may at
    // least keep that.
    if (host::Fchown(fd, original.st_uid, original.st_gid) != 0 && mine.st_gid != original.st_gid) {
      host::Fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    }
    if (host::Fstat(fd, &mine) != 0) return OpenError();
  }
  mode_t mode = original.st_mode & 07777;
  if (mine.st_uid != original.st_uid) mode &= ~(S_ISUID | S_ISGID);
  if (mine.st_gid != original.st_gid) mode &= ~S_ISGID;
  // Only when they differ: file systems that keep no permissions (FAT, some
  // network mounts) give every file the same ones and refuse to change them.
  if ((mine.st_mode & 07777) != mode && host::Fchmod(fd, mode) != 0) return OpenError();
  return CopyAttributes(fd, host_path);
}

void OwnLikeDirectory(int fd, const std::string& directory) {
  if (::geteuid() != 0) return;
  struct stat dir;
  if (host::Stat(directory.c_str(), &dir) != 0) return;
  struct stat mine;
  if (host::Fstat(fd, &mine) == 0 && mine.st_uid == dir.st_uid && mine.st_gid == dir.st_gid) return;
  host::Fchown(fd, dir.st_uid, dir.st_gid);
}

}  // namespace dosfiles
