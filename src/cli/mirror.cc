#include "cli/mirror.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dosfiles/dos_path.h"
#include "host/host_calls.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool IsRoot() { return ::geteuid() == 0; }

// An absolute host path with "." and ".." taken by their text: ".." stops
// at "/", as the copy must never lead above its own root.
std::string NormalPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    from = slash + 1;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  return normal.empty() ? "/" : normal;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// DOS names go into the diffs as the screen shows them: a name another user
// chose holds no control sequence for the operator's terminal.
std::string DosDirectoryOf(const std::string& real_dir) {
  std::string dos = dosfiles::HostToDosPath(real_dir);
  if (dos.empty()) return "";
  if (dos.back() != '\\') dos += '\\';
  return textutil::VisibleText(dos);
}

// A descriptor that can be changed (fchmod, fchown) for the directory held
// as `dir`.
int Changeable(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

int OpenCopyForReading(const std::string& copy, struct stat* st) {
  if (::stat(copy.c_str(), st) != 0 || !S_ISREG(st->st_mode)) return -1;
  const int fd = ::open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Mirror::~Mirror() {
  if (root_ >= 0) ::close(root_);
  if (names_ >= 0) ::close(names_);
  for (auto& [real, file] : files_) {
    if (file.held >= 0) ::close(file.held);
  }
}

bool Mirror::Fail(const std::string& what, const std::string& path) {
  error = "cannot " + what + " " + path + ": " + std::strerror(errno);
  return false;
}

bool Mirror::Open(const std::string& scratch) {
  prefix_ = scratch + "/host";
  const int dir = ::open(scratch.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return Fail("open", scratch);
  for (const auto& [name, fd] : {std::pair("host", &root_), std::pair("names", &names_)}) {
    if (::mkdirat(dir, name, 0700) == 0)
      *fd = ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  const bool opened = (root_ >= 0 && names_ >= 0) || Fail("make the directories of", scratch);
  ::close(dir);
  return opened;
}

// The copy of the host directory `real`, made where it is missing, one name
// at a time beneath the copy's root; -1 (with `error`) when a name of the
// way is no directory of the copy's own.
int Mirror::MirrorDirectory(const std::string& real) {
  int at = ::dup(root_);
  std::string path;
  size_t from = 1;
  while (at >= 0 && from < real.size()) {
    size_t slash = real.find('/', from);
    if (slash == std::string::npos) slash = real.size();
    const std::string name = real.substr(from, slash - from);
    from = slash + 1;
    path += "/" + name;
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
      Fail("make the directory", CopyOf(path));
      ::close(at);
      return -1;
    }
    int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) Fail("open the directory", CopyOf(path));
    ::close(at);
    at = next;
  }
  return at;
}

// A link leads, in the copy, to the copy of what its text names on the
// host: an absolute link to the copy's root, never outside it.
bool Mirror::CopyLink(const host::HostPlace& place, const std::string& real, int depth,
                      std::vector<uid_t> owners, Reached* reached) {
  std::string text;
  if (host::ReadLinkAt(place.dir.fd(), place.name.c_str(), &text, real.c_str()) != 0)
    return Fail("read the link", real);
  const std::string next = NormalPath(text.starts_with('/') ? text : ParentOf(real) + "/" + text);
  if (visited_.insert(real).second) {
    int dir = MirrorDirectory(ParentOf(real));
    if (dir < 0) return false;
    const std::string name = BaseOf(real);
    if (::symlinkat(CopyOf(next).c_str(), dir, name.c_str()) != 0) {
      ::close(dir);
      return Fail("make the link", CopyOf(real));
    }
    if (IsRoot())
      (void)::fchownat(dir, name.c_str(), place.st.st_uid, place.st.st_gid, AT_SYMLINK_NOFOLLOW);
    ::close(dir);
  }
  owners.push_back(place.st.st_uid);
  return CopyEntry(next, depth + 1, std::move(owners), reached);
}

bool Mirror::CopyEntryAt(const host::HostPlace& place, const std::string& real, int depth,
                         std::vector<uid_t> owners, Reached* reached) {
  *reached = {};
  if (S_ISLNK(place.st.st_mode)) return CopyLink(place, real, depth, std::move(owners), reached);
  if (S_ISDIR(place.st.st_mode)) {
    int dir = MirrorDirectory(real);
    if (dir < 0) return false;
    ::close(dir);
    return true;
  }
  PlanFile(place, real, owners, reached);
  return true;
}

// What a link names, reached as the file layer reaches it. What is not
// there, or lies beyond a directory link that layer would not follow, is
// left out: the copy's link then leads to nothing.
bool Mirror::CopyEntry(const std::string& real, int depth, std::vector<uid_t> owners,
                       Reached* reached) {
  *reached = {};
  if (depth > kMostLinks) return true;
  host::HostDir dir;
  host::HostPlace place;
  if (host::OpenHostDirectory(ParentOf(real), &dir) || host::LookAt(dir, BaseOf(real), &place) ||
      !place.exists)
    return true;
  return CopyEntryAt(place, real, depth, std::move(owners), reached);
}

// A watched directory keeps its owner in the copy, and its mode once the
// copy is laid out.
void Mirror::KeepDirectory(const host::HostDir& dir, int copy_dir) {
  struct stat st;
  if (::fstat(dir.fd(), &st) != 0) return;
  int changeable = Changeable(copy_dir);
  if (IsRoot() && changeable >= 0) (void)::fchown(changeable, st.st_uid, st.st_gid);
  if (changeable >= 0) ::close(changeable);
  mode_t mode = st.st_mode & 07777;
  if (!IsRoot() && ::faccessat(dir.fd(), ".", W_OK, AT_EACCESS) != 0) mode &= ~0222;
  modes_later_.push_back({dir.path(), mode});
}

bool Mirror::AddNames(const host::HostDir& dir, const std::vector<std::string>& names) {
  const std::string& real_dir = dir.path();
  int copy_dir = MirrorDirectory(real_dir);
  if (copy_dir < 0) return false;
  WatchedDirectory watched_dir{DosDirectoryOf(real_dir), real_dir, {}};
  std::vector<std::string> entries;  // one that cannot be listed shows no names
  if (host::ListDirectory(dir.fd(), &entries, real_dir.c_str()) != 0) entries.clear();
  for (const std::string& entry : entries) {
    std::string dos;
    if (!textutil::NameFromUtf8(entry, &dos)) continue;
    bool wanted = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return textutil::EqualIgnoringCase(n, dos);
    });
    if (!wanted) continue;
    const std::string real = dir.PathOf(entry);
    host::HostPlace place;
    Reached reached;
    if (!host::LookAt(dir, entry, &place) && place.exists &&
        !CopyEntryAt(place, real, 0, {}, &reached)) {
      ::close(copy_dir);
      return false;
    }
    Watched file{watched_dir.dos_dir + textutil::VisibleText(dos), real, CopyOf(real)};
    file.hidden = reached.kind == Reach::kHidden;
    file.size = reached.size;
    watched_.push_back(std::move(file));
    watched_dir.before.insert(entry);
  }
  KeepDirectory(dir, copy_dir);
  ::close(copy_dir);
  directories_.push_back(std::move(watched_dir));
  return true;
}

bool Mirror::AddRoots() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = dosfiles::DriveRoot(letter);
    if (root.empty()) continue;
    int dir = MirrorDirectory(NormalPath(root));
    if (dir < 0) return false;
    ::close(dir);
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) {
    int dir = MirrorDirectory(NormalPath(cwd));
    if (dir < 0) return false;
    ::close(dir);
  }
  return true;
}

void Mirror::Seal() {
  for (const auto& [real, mode] : modes_later_) {
    int dir = MirrorDirectory(real);
    if (dir < 0) continue;
    int changeable = Changeable(dir);
    if (changeable >= 0) {
      ::fchmod(changeable, mode | (IsRoot() ? 0 : 0100));
      ::close(changeable);
    }
    ::close(dir);
  }
}

std::vector<Watched> Mirror::Created() const {
  std::vector<Watched> created;
  for (const WatchedDirectory& dir : directories_) {
    DIR* listing = ::opendir(CopyOf(dir.real).c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || dir.before.count(name) != 0) continue;
      const std::string real = dir.real + (dir.real.ends_with('/') ? "" : "/") + name;
      struct stat st;
      if (::lstat(CopyOf(real).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      created.push_back({dir.dos_dir + textutil::VisibleHostText(name), real, CopyOf(real)});
    }
    ::closedir(listing);
  }
  return created;
}

}  // namespace cli
