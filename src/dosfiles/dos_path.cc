#include "dosfiles/dos_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dosfiles/failures.h"
#include "host/host_calls.h"
#include "host/host_dir.h"
#include "host/host_path.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace dosfiles {

namespace {

constexpr int kDriveCount = 26;
constexpr int kNoDrive = -1;

// A mapped drive. Both forms of the root are kept so that a host path is
// recognised whether or not its links were resolved; lookups go through
// `root`. Neither ends in a slash, except the host root "/" itself.
struct Drive {
  bool mapped = false;
  std::string root;
  std::string real_root;
  std::string unmapped_because;  // a note, when not mapped
};

Drive g_drives[kDriveCount];
bool g_initialized = false;
std::string g_start_cwd;  // empty when the working directory is unknown
int g_current_drive = kNoDrive;
std::vector<std::string> g_current_dir;  // host names below the current drive's root

using Components = std::vector<std::string>;

bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

using textutil::UpperChar;

Components SplitHostPath(std::string_view path) {
  Components parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = slash + 1;
  }
  return parts;
}

using host::NormalHostPath;

// The path with its links resolved, or as it is when they cannot be. The
// walk to it is one the look-ups make anyway; realpath is left for a path
// the walk refuses (through a link of another user's).
std::string RealPathOr(const std::string& path) {
  host::HostDir dir;
  std::string real;
  if (host::OpenHostDirectory(path, &dir) || (real = host::RealPathOf(dir)).empty())
    real = host::RealPath(path);
  return real.empty() ? path : real;
}

// True when `path` is `root` or lies below it; *rest gets what follows.
bool UnderRoot(const std::string& path, const std::string& root, std::string_view* rest) {
  if (root == "/") {
    *rest = std::string_view(path).substr(1);
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() > root.size() && path[root.size()] != '/') return false;
  *rest = std::string_view(path).substr(root.size());
  return true;
}

// The mapped drive whose root (either form) contains `path`, the longest
// root winning; kNoDrive when none does.
int DriveContaining(const std::string& path, Components* below) {
  int best = kNoDrive;
  size_t best_length = 0;
  for (int letter = 0; letter < kDriveCount; ++letter) {
    const Drive& drive = g_drives[letter];
    if (!drive.mapped) continue;
    for (const std::string* root : {&drive.root, &drive.real_root}) {
      std::string_view rest;
      if (UnderRoot(path, *root, &rest) && (best == kNoDrive || root->size() > best_length)) {
        best = letter;
        best_length = root->size();
        *below = SplitHostPath(rest);
      }
    }
  }
  return best;
}

std::string DriveVariable(int letter, bool lower) {
  return std::string("QUOXCFG_DRIVE_") + static_cast<char>((lower ? 'a' : 'A') + letter);
}

// The variable's setting for the letter, or nullptr.
const char* DriveVariableSetting(int letter) {
  const char* value = std::getenv(DriveVariable(letter, false).c_str());
  if (value == nullptr || *value == '\0') value = std::getenv(DriveVariable(letter, true).c_str());
  return value != nullptr && *value != '\0' ? value : nullptr;
}

void MapDrive(int letter, std::string setting) {
  if (setting.front() != '/') {
    if (g_start_cwd.empty()) return;
    setting = g_start_cwd + "/" + setting;
  }
  Drive& drive = g_drives[letter];
  drive.mapped = true;
  drive.root = NormalHostPath(setting);
  drive.real_root = RealPathOr(drive.root);
}

// Maps the letter as its variable says, or leaves it unmapped with a note
// when the variable names no directory.
void MapFromVariable(int letter, const std::string& setting, std::vector<std::string>* notes) {
  MapDrive(letter, setting);
  Drive& drive = g_drives[letter];
  if (!drive.mapped) return;
  const std::string why = WhyNotADriveRoot(drive.root);
  if (why.empty()) return;
  drive = Drive();
  drive.unmapped_because = DriveVariable(letter, false) + "=" + textutil::VisibleHostText(setting) +
                           ": " + why + ", so drive " + static_cast<char>('A' + letter) +
                           ": is not mapped";
  notes->push_back(drive.unmapped_because);
}

// The entry of `dir` that `name` (code page 437) stands for: the exact
// spelling, else the one spelling of it in the listing. 0 with *place
// filled in; kFileNotFound when there is none; else the DOS error of the
// failed call. A listing that cannot be had is such a failure, never "not
// found": a name the program cannot see may still be there.
Failure FindEntry(const host::HostDir& dir, std::string_view name, host::HostPlace* place) {
  if (Failure failure = host::LookAt(dir, textutil::NameToUtf8(name), place)) return failure;
  if (place->exists) return {};
  std::vector<std::string> names;
  if (host::ListHeldDirectory(dir, &names) != 0) return HostCallFailure(IoStep::kRead);
  std::string found;
  std::string dos_name;
  for (const std::string& host_name : names) {
    if (!textutil::NameFromUtf8(host_name, &dos_name) ||
        !textutil::EqualIgnoringCase(dos_name, name))
      continue;
    // Several spellings of one name: take the same one every time.
    if (found.empty() || host_name < found) found = host_name;
  }
  if (found.empty()) return DosFailure(kFileNotFound);
  if (Failure failure = host::LookAt(dir, found, place)) return failure;
  return place->exists ? Failure() : DosFailure(kFileNotFound);
}

struct Start {
  std::string root;
  Components parts;
};

// Where a DOS name starts: the root of its drive and the directories below
// it; *rest gets the name without its drive. 3 for a drive that is not
// there.
Failure StartOf(std::string_view dos_name, Start* start, std::string_view* rest) {
  int drive = g_current_drive;
  bool named_drive = dos_name.size() >= 2 && dos_name[1] == ':';
  if (named_drive) {
    char letter = UpperChar(dos_name[0]);
    if (letter < 'A' || letter > 'Z' || !g_drives[letter - 'A'].mapped)
      return DosFailure(kPathNotFound);
    drive = letter - 'A';
    dos_name.remove_prefix(2);
  }
  *rest = dos_name;
  bool rooted = !dos_name.empty() && IsDosSeparator(dos_name.front());
  if (drive == kNoDrive) {
    // The working directory lies under no drive: relative names are taken
    // against it as it is, and a rooted name has no drive to be on.
    if (rooted || g_start_cwd.empty()) return DosFailure(kPathNotFound);
    *start = {"/", SplitHostPath(g_start_cwd)};
    return {};
  }
  start->root = g_drives[drive].root;
  start->parts.clear();
  if (!rooted && drive == g_current_drive) start->parts = g_current_dir;
  return {};
}

Components SplitDosName(std::string_view name, bool* ends_in_separator) {
  Components parts;
  *ends_in_separator = !name.empty() && IsDosSeparator(name.back());
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsDosSeparator(name[i])) {
      if (i > start) parts.emplace_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::vector<std::string> InitDriveMap(const DriveRoots* configured) {
  g_initialized = true;
  g_start_cwd = host::WorkingDirectory();
  std::vector<std::string> notes;
  for (int letter = 0; letter < kDriveCount; ++letter) {
    g_drives[letter] = Drive();
    if (const char* variable = DriveVariableSetting(letter)) {
      MapFromVariable(letter, variable, &notes);
    } else if (configured != nullptr && !(*configured)[letter].host_dir.empty()) {
      MapDrive(letter, (*configured)[letter].host_dir);
    } else if (configured != nullptr) {
      g_drives[letter].unmapped_because = (*configured)[letter].unmapped_because;
    }
  }
  g_current_dir.clear();
  g_current_drive = g_start_cwd.empty() ? kNoDrive : DriveContaining(g_start_cwd, &g_current_dir);
  return notes;
}

bool DriveVariableIsSet(char letter) {
  letter = UpperChar(letter);
  return letter >= 'A' && letter <= 'Z' && DriveVariableSetting(letter - 'A') != nullptr;
}

bool AnyDriveVariable() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (DriveVariableIsSet(letter)) return true;
  }
  return false;
}

bool NoDriveIsMapped() {
  if (!g_initialized) InitDriveMap();
  for (const Drive& drive : g_drives) {
    if (drive.mapped) return false;
  }
  return true;
}

std::string UnmappedBecause(char letter) {
  if (!g_initialized) InitDriveMap();
  letter = UpperChar(letter);
  if (letter < 'A' || letter > 'Z') return "";
  return g_drives[letter - 'A'].unmapped_because;
}

std::vector<std::string> UnmappedDriveNotes() {
  if (!g_initialized) InitDriveMap();
  std::vector<std::string> notes;
  for (const Drive& drive : g_drives) {
    if (!drive.unmapped_because.empty()) notes.push_back(drive.unmapped_because);
  }
  return notes;
}

std::string WhyNotADriveRoot(const std::string& host_dir) {
  host::HostDir dir;
  const Failure failure = host::OpenHostDirectory(host_dir, &dir);
  const bool missing = failure.dos_error == kPathNotFound || failure.dos_error == kFileNotFound;
  return missing ? "there is no such directory" : "";
}

std::string DriveRoot(char letter) {
  if (!g_initialized) InitDriveMap();
  letter = UpperChar(letter);
  if (letter < 'A' || letter > 'Z' || !g_drives[letter - 'A'].mapped) return "";
  return g_drives[letter - 'A'].root;
}

void MirrorDriveMap(const std::string& prefix) {
  if (!g_initialized) InitDriveMap();
  for (Drive& drive : g_drives) {
    if (!drive.mapped) continue;
    drive.root = NormalHostPath(prefix + "/" + drive.root);
    drive.real_root = RealPathOr(drive.root);
  }
  if (!g_start_cwd.empty()) g_start_cwd = NormalHostPath(prefix + "/" + g_start_cwd);
}

namespace {

// The directories from the drive's root down to where a name starts.
Failure OpenStart(const Start& start, std::vector<host::HostDir>* way) {
  way->assign(1, host::HostDir());
  if (Failure failure = host::OpenHostDirectory(start.root, &way->front())) return failure;
  for (const std::string& part : start.parts) {
    way->emplace_back();
    if (Failure failure = host::OpenChildDirectory((*way)[way->size() - 2], part, &way->back()))
      return failure;
  }
  return {};
}

// The directory `name` of `dir`, a name on the way to the last one.
Failure OpenOnTheWay(const host::HostDir& dir, const std::string& name, host::HostDir* child) {
  if (host::HeldFixedChild(dir, textutil::NameToUtf8(name), child)) return {};
  host::HostPlace place;
  Failure failure = FindEntry(dir, name, &place);
  if (failure.dos_error == kFileNotFound) failure.dos_error = kPathNotFound;
  if (failure) return failure;
  return host::OpenChildDirectory(place, child);
}

// The last name, which with kNewName may be missing.
Failure FindLast(const host::HostDir& dir, const std::string& name, PathUse use,
                 host::HostPlace* place) {
  Failure failure = FindEntry(dir, name, place);
  if (failure.dos_error == kFileNotFound && use == PathUse::kNewName) {
    *place = host::HostPlace{dir, textutil::NameToUtf8(textutil::UpperString(name)), false, {}};
    return {};
  }
  return failure;
}

}  // namespace

Failure LookUpDosName(std::string_view dos_name, PathUse use, host::HostPlace* place) {
  if (!g_initialized) InitDriveMap();
  // DOS takes names up to a NUL; a NUL inside would make the host see
  // another name than the one given, so such a name is refused.
  if (dos_name.find('\0') != std::string_view::npos) return DosFailure(kPathNotFound);
  if (dos_name.empty())
    return DosFailure(use == PathUse::kExisting ? kFileNotFound : kPathNotFound);
  Start start;
  std::string_view rest;
  if (Failure failure = StartOf(dos_name, &start, &rest)) return failure;
  // ".." goes back one directory of the way, never above the root.
  std::vector<host::HostDir> way;
  if (Failure failure = OpenStart(start, &way)) return failure;
  bool ends_in_separator = false;
  Components names = SplitDosName(rest, &ends_in_separator);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == ".") continue;
    if (name == "..") {
      if (way.size() > 1) way.pop_back();
      continue;
    }
    const bool last = i + 1 == names.size() && !ends_in_separator;
    if (last) return FindLast(way.back(), name, use, place);
    way.emplace_back();
    if (Failure failure = OpenOnTheWay(way[way.size() - 2], name, &way.back())) return failure;
  }
  return host::LookAt(way.back(), "", place);
}

Failure LookUpFileName(std::string_view dos_name, PathUse use, host::HostPlace* place) {
  if (Failure failure = LookUpDosName(dos_name, use, place)) return failure;
  return place->name.empty() ? DosFailure(kAccessDenied) : Failure();
}

Failure LookUpEntry(const host::HostDir& dir, std::string_view name, host::HostPlace* place) {
  return FindEntry(dir, name, place);
}

host::DirectoryLock::Result LockDirectoryOf(std::string_view dos_file_name, int wait_ms,
                                            host::DirectoryLock* lock, Failure* failure) {
  host::HostPlace place;
  *failure = LookUpDosName(dos_file_name, PathUse::kNewName, &place);
  if (*failure) return host::DirectoryLock::kFailed;
  return lock->Acquire(place.dir, wait_ms, failure);
}

Failure OpenDosFile(std::string_view dos_name, int flags, host::HostPlace* file, int* fd) {
  *fd = -1;
  host::HostPlace named;
  if (Failure failure = LookUpFileName(dos_name, PathUse::kExisting, &named)) return failure;
  if (!S_ISLNK(named.st.st_mode)) {
    *file = std::move(named);
  } else if (Failure failure = host::FollowTrustedLinks(named, file)) {
    return failure;
  } else if (!file->exists) {
    return DosFailure(kFileNotFound);
  }
  return host::OpenPlace(*file, flags, fd);
}

Failure ResolveDosPath(std::string_view dos_name, PathUse use, std::string* host_path) {
  host::HostPlace place;
  if (Failure failure = LookUpDosName(dos_name, use, &place)) return failure;
  *host_path = place.path();
  return {};
}

std::string HostToDosPath(const std::string& host_path) {
  if (!g_initialized) InitDriveMap();
  if (host_path.empty() || host_path.front() != '/') return "";
  Components below;
  int drive = DriveContaining(NormalHostPath(host_path), &below);
  if (drive == kNoDrive) return "";
  std::string dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  std::string dos_name;
  for (size_t i = 0; i < below.size(); ++i) {
    // A host name holding a backslash would read back as two names.
    if (!textutil::NameFromUtf8(below[i], &dos_name) || dos_name.find('\\') != std::string::npos)
      return "";
    if (i > 0) dos_path += '\\';
    dos_path += dos_name;
  }
  return dos_path;
}

}  // namespace dosfiles
