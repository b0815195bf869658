#include "cli/mirror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dosfiles/dos_path.h"
#include "host/dos_error.h"
#include "host/host_calls.h"
#include "host/host_path.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace cli {

using runtime::Failure;

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// DOS names go into the diffs as the screen shows them: a name another user
// chose holds no control sequence for the operator's terminal.
std::string DosDirectoryOf(const std::string& real_dir) {
  std::string dos = dosfiles::HostToDosPath(real_dir);
  if (dos.empty()) return "";
  if (dos.back() != '\\') dos += '\\';
  return textutil::VisibleText(dos);
}

// Makes `change` on a descriptor that can be changed (fchmod, fchown) for
// the directory held as `dir`. False, with errno set, when it cannot.
template <typename Change>
bool ChangeDirectory(const host::HostDir& dir, Change change) {
  const int fd = host::OpenAt(dir.fd(), ".", O_RDONLY | O_DIRECTORY, dir.path().c_str());
  if (fd < 0) return false;
  const bool changed = change(fd) == 0;
  const int error_number = errno;
  // Nothing was written through it: its close has nothing to report.
  host::Close(fd);
  errno = error_number;
  return changed;
}

}  // namespace

int OpenCopyForReading(const std::string& copy, struct stat* st) {
  if (host::StatPath(copy.c_str(), st) != 0 || !S_ISREG(st->st_mode)) return -1;
  const int fd = host::Open(copy.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0 && (host::Fstat(fd, st) != 0 || !S_ISREG(st->st_mode))) {
    host::Close(fd);  // only read: its close has nothing to report
    return -1;
  }
  return fd;
}

Mirror::~Mirror() {
  // Held (O_PATH) and never read or written: their closes have nothing to
  // report.
  for (auto& [real, file] : files_) {
    if (file.held >= 0) host::Close(file.held);
  }
}

Failure Mirror::Fail(const std::string& action, const std::string& path) {
  Failure failure = host::HostCallFailure(host::IoStep::kOpen);
  failure.action = action;
  failure.host_path = path;
  return failure;
}

Failure Mirror::Open(const std::string& scratch) {
  prefix_ = scratch + "/host";
  const int fd = host::Open(scratch.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return Fail("open", scratch);
  const host::HostDir dir(fd, scratch);
  for (const auto& [name, held] : {std::pair("host", &root_), std::pair("names", &names_)}) {
    const std::string shown = dir.PathOf(name);
    if (host::MakeDirectoryAt(dir.fd(), name, 0700, shown.c_str()) != 0)
      return Fail("make the directories of", scratch);
    const int made = host::OpenAt(dir.fd(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW, shown.c_str());
    if (made < 0) return Fail("make the directories of", scratch);
    *held = host::HostDir(made, shown);
  }
  return {};
}

// The copy of the host directory `real`, made where it is missing, one name
// at a time beneath the copy's root; fails when a name of the way is no
// directory of the copy's own.
Failure Mirror::MirrorDirectory(const std::string& real, host::HostDir* dir) {
  host::HostDir at = root_;
  std::string path;
  for (size_t from = 1; from < real.size();) {
    const size_t slash = std::min(real.find('/', from), real.size());
    const std::string name = real.substr(from, slash - from);
    from = slash + 1;
    path += "/" + name;
    const std::string shown = CopyOf(path);
    if (host::MakeDirectoryAt(at.fd(), name.c_str(), 0700, shown.c_str()) != 0 && errno != EEXIST)
      return Fail("make the directory", shown);
    const int next =
        host::OpenAt(at.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, shown.c_str());
    if (next < 0) return Fail("open the directory", shown);
    at = host::HostDir(next, shown);
  }
  *dir = at;
  return {};
}

// A link leads, in the copy, to the copy of what its text names on the
// host: an absolute link to the copy's root, never outside it.
Failure Mirror::CopyLink(const host::HostPlace& place, const std::string& real, int depth,
                         std::vector<uid_t> owners, Reached* reached) {
  std::string text;
  if (host::ReadLinkAt(place.dir.fd(), place.name.c_str(), &text, real.c_str()) != 0)
    return Fail("read the link", real);
  const std::string next =
      host::NormalHostPath(text.starts_with('/') ? text : host::ParentPath(real) + "/" + text);
  if (visited_.insert(real).second) {
    host::HostDir dir;
    if (Failure failure = MirrorDirectory(host::ParentPath(real), &dir)) return failure;
    const std::string name = host::BaseName(real), copy = CopyOf(real);
    if (host::MakeLinkAt(CopyOf(next).c_str(), dir.fd(), name.c_str(), copy.c_str()) != 0)
      return Fail("make the link", copy);
    if (host::IsRoot() && host::ChownAt(dir.fd(), name.c_str(), place.st.st_uid, place.st.st_gid,
                                        AT_SYMLINK_NOFOLLOW, copy.c_str()) != 0)
      return Fail("set the owner of", copy);
  }
  owners.push_back(place.st.st_uid);
  return CopyEntry(next, depth + 1, std::move(owners), reached);
}

Failure Mirror::CopyEntryAt(const host::HostPlace& place, const std::string& real, int depth,
                            std::vector<uid_t> owners, Reached* reached) {
  *reached = {};
  if (S_ISLNK(place.st.st_mode)) return CopyLink(place, real, depth, std::move(owners), reached);
  if (S_ISDIR(place.st.st_mode)) {
    host::HostDir dir;
    return MirrorDirectory(real, &dir);
  }
  PlanFile(place, real, owners, reached);
  return {};
}

// What a link names, reached as the file layer reaches it. What is not
// there, or lies beyond a directory link that layer would not follow, is
// left out: the copy's link then leads to nothing.
Failure Mirror::CopyEntry(const std::string& real, int depth, std::vector<uid_t> owners,
                          Reached* reached) {
  *reached = {};
  if (depth > kMostLinks) return {};
  host::HostDir dir;
  host::HostPlace place;
  if (host::OpenHostDirectory(host::ParentPath(real), &dir) ||
      host::LookAt(dir, host::BaseName(real), &place) || !place.exists)
    return {};
  return CopyEntryAt(place, real, depth, std::move(owners), reached);
}

// A watched directory keeps its owner in the copy, and its mode once the
// copy is laid out.
Failure Mirror::KeepDirectory(const host::HostDir& dir, const host::HostDir& copy_dir) {
  struct stat st;
  if (host::Fstat(dir.fd(), &st) != 0) return Fail("look at", dir.path());
  const auto chown = [&](int fd) { return host::Fchown(fd, st.st_uid, st.st_gid); };
  if (host::IsRoot() && !ChangeDirectory(copy_dir, chown))
    return Fail("set the owner of", copy_dir.path());
  mode_t mode = st.st_mode & 07777;
  if (!host::IsRoot() && host::AccessAt(dir.fd(), ".", W_OK, AT_EACCESS) != 0) mode &= ~0222;
  modes_later_.push_back({dir.path(), mode});
  return {};
}

Failure Mirror::AddNames(const host::HostDir& dir, const std::vector<std::string>& names) {
  const std::string& real_dir = dir.path();
  host::HostDir copy_dir;
  if (Failure failure = MirrorDirectory(real_dir, &copy_dir)) return failure;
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
    if (!host::LookAt(dir, entry, &place) && place.exists) {
      if (Failure failure = CopyEntryAt(place, real, 0, {}, &reached)) return failure;
    }
    Watched file{watched_dir.dos_dir + textutil::VisibleText(dos), real, CopyOf(real)};
    file.hidden = reached.kind == Reach::kHidden;
    file.size = reached.size;
    watched_.push_back(std::move(file));
    watched_dir.before.insert(entry);
  }
  if (Failure failure = KeepDirectory(dir, copy_dir)) return failure;
  directories_.push_back(std::move(watched_dir));
  return {};
}

Failure Mirror::AddRoots() {
  std::vector<std::string> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (std::string root = dosfiles::DriveRoot(letter); !root.empty())
      roots.push_back(host::NormalHostPath(root));
  }
  if (std::string cwd = host::WorkingDirectory(); !cwd.empty())
    roots.push_back(host::NormalHostPath(cwd));
  for (const std::string& root : roots) {
    host::HostDir dir;
    if (Failure failure = MirrorDirectory(root, &dir)) return failure;
  }
  return {};
}

Failure Mirror::Seal() {
  for (const auto& [real, mode] : modes_later_) {
    host::HostDir dir;
    if (Failure failure = MirrorDirectory(real, &dir)) return failure;
    const mode_t sealed = mode | (host::IsRoot() ? 0 : 0100);
    if (!ChangeDirectory(dir, [&](int fd) { return host::Fchmod(fd, sealed); }))
      return Fail("set the mode of", dir.path());
  }
  return {};
}

// A watched directory that is gone, or that this user may not list (as on
// the host, where it shows no names), holds no file the command made.
Failure Mirror::Created(std::vector<Watched>* created) const {
  created->clear();
  for (const WatchedDirectory& dir : directories_) {
    const std::string copy_dir = CopyOf(dir.real);
    const int fd = host::Open(copy_dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0) return Fail("open the directory", copy_dir);
    const host::HostDir held(fd, copy_dir);
    std::vector<std::string> names;
    if (host::ListDirectory(held.fd(), &names, copy_dir.c_str()) != 0) {
      if (errno == EACCES) continue;
      return Fail("list the directory", copy_dir);
    }
    for (const std::string& name : names) {
      if (dir.before.count(name) != 0) continue;
      const std::string real = dir.real + (dir.real.ends_with('/') ? "" : "/") + name;
      struct stat st;
      if (host::StatAt(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW, held.PathOf(name).c_str()) != 0)
        return Fail("look at", CopyOf(real));
      if (!S_ISREG(st.st_mode)) continue;
      created->push_back({dir.dos_dir + textutil::VisibleHostText(name), real, CopyOf(real)});
    }
  }
  return {};
}

}  // namespace cli
