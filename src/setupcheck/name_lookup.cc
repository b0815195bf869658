#include "setupcheck/name_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "dosfiles/dos_name.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "host/host_calls.h"
#include "host/owner_rights.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

std::string Shown(std::string_view dos_name) { return textutil::VisibleText(dos_name); }
std::string ShownHost(const std::string& host_path) {
  return textutil::VisibleHostText(dosfiles::ShownHostPath(host_path));
}

// Names below a directory as a host path below it: \ becomes /.
std::string Slashed(std::string_view below) {
  std::string slashed(below);
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  return slashed;
}

std::string UnmappedWhy(char letter) {
  dosfiles::PathLookup lookup;
  lookup.result = dosfiles::PathLookup::kUnmappedDrive;
  lookup.drive = textutil::UpperChar(letter);
  return dosfiles::WhyNothingIsThere(lookup);
}

}  // namespace

std::string Looked::Host() const {
  return place.dir.valid() ? dosfiles::ShownHostPath(place.path()) : host_path;
}

DosView::DirectoryPtr DosView::Cached(const std::string& key) {
  const auto it = by_key_.find(key);
  if (it == by_key_.end()) return nullptr;
  held_.splice(held_.begin(), held_, it->second);
  return it->second->second;
}

DosView::DirectoryPtr DosView::Keep(const std::string& key, Directory directory) {
  held_.emplace_front(key, std::make_shared<const Directory>(std::move(directory)));
  by_key_[key] = held_.begin();
  if (held_.size() > kHeldDirectories) {
    by_key_.erase(held_.back().first);
    held_.pop_back();
  }
  return held_.front().second;
}

DosView::Directory DosView::Listed(host::HostDir dir) {
  Directory listed;
  std::vector<std::string> names;
  if (host::ListDirectory(dir.fd(), &names, dir.path().c_str()) != 0) {
    listed.why = ShownHost(dir.path()) + " cannot be listed: " + std::strerror(errno);
    return listed;
  }
  DosboxNamer namer;
  for (uint32_t i = 0; i < names.size(); ++i) {
    const std::string dos_name = namer.Next(names[i]);
    std::string upper = textutil::UpperString(names[i]);
    if (dos_name != upper) listed.long_names.emplace(std::move(upper), dos_name);
  }
  listed.names_given_up = namer.gave_up();
  listed.dos_names = namer.TakeIndex();
  listed.host_names = std::move(names);
  listed.dir = std::move(dir);
  listed.usable = true;
  return listed;
}

DosView::DirectoryPtr DosView::Root(char letter) {
  const std::string key = std::string(1, letter) + ":";
  if (DirectoryPtr cached = Cached(key)) return cached;
  const std::string root = dosfiles::DriveRoot(letter);
  Directory directory;
  if (root.empty() && letter == 'Z') {
    // DOSBox's own drive, with its shell and programs and no directories.
    directory.usable = directory.drive_z = true;
    directory.host_names = DriveZNames();
    for (uint32_t i = 0; i < directory.host_names.size(); ++i)
      directory.dos_names.emplace(directory.host_names[i], i);
    return Keep(key, std::move(directory));
  }
  if (root.empty()) {
    directory.why = UnmappedWhy(letter);
    return std::make_shared<const Directory>(std::move(directory));
  }
  host::HostDir dir;
  if (const runtime::Failure failure = host::OpenHostDirectory(root, &dir)) {
    directory.why = "the directory of drive " + key + " (" + ShownHost(root) +
                    ") cannot be opened: " + runtime::Reason(failure);
    return Keep(key, std::move(directory));
  }
  return Keep(key, Listed(std::move(dir)));
}

DosView::DirectoryPtr DosView::Child(const std::string& key, const Directory& parent,
                                     uint32_t position) {
  if (DirectoryPtr cached = Cached(key)) return cached;
  Directory directory;
  if (parent.drive_z) {
    directory.why = "DOSBox's drive Z: has no directories";
    return Keep(key, std::move(directory));
  }
  const std::string& name = parent.host_names[position];
  host::HostDir child;
  if (const runtime::Failure failure = host::OpenChildDirectory(parent.dir, name, &child)) {
    const std::string host = ShownHost(parent.dir.PathOf(name));
    directory.unseen = failure.refusal == runtime::Refusal::kForeignDirectoryLink ||
                       failure.refusal == runtime::Refusal::kForeignLink;
    directory.why = failure.host_errno == ENOTDIR
                        ? host + " is a file, not a directory"
                        : host + " cannot be searched: " + runtime::Reason(failure);
    return Keep(key, std::move(directory));
  }
  return Keep(key, Listed(std::move(child)));
}

// Where a name typed stands in the listing: its 8.3 form among DOSBox's
// names, or, where DOS knows long names, the host name itself.
std::optional<uint32_t> DosView::PositionOf(const Directory& dir, std::string_view typed,
                                            const std::string& cut) {
  if (const auto it = dir.dos_names.find(cut); it != dir.dos_names.end()) return it->second;
  if (!dosfiles::LongNamesAllowed()) return std::nullopt;
  const auto it = dir.long_names.find(textutil::UpperString(typed));
  if (it == dir.long_names.end()) return std::nullopt;
  const auto named = dir.dos_names.find(it->second);
  if (named == dir.dos_names.end()) return std::nullopt;
  return named->second;
}

// Nothing by the name `typed`: perhaps the host's long name of an entry
// that DOS knows by another, or no name DOS can take at all.
Looked DosView::Missing(const Directory& dir, std::string_view typed, bool last, bool takes,
                        std::string_view absolute, size_t start) {
  Looked missing;
  if (!dir.drive_z)
    missing.host_path =
        dosfiles::ShownHostPath(dir.dir.path() + "/" + Slashed(absolute.substr(start)));
  if (dir.names_given_up) {
    missing.what = Looked::kUnseen;
    missing.why = "its directory holds more long names than the check follows DOSBox's names of";
    return missing;
  }
  const auto it = dir.long_names.find(textutil::UpperString(typed));
  if (it != dir.long_names.end()) {
    missing.long_name = true;
    missing.why = Shown(typed) + " " + dosfiles::ShortNameProblem(typed) +
                  ", and DOS knows only 8.3 names: DOSBox shows it as " + Shown(it->second);
  } else if (!takes) {
    missing.why = Shown(typed) + " is no name DOS can take";
  } else {
    missing.why = last ? "it is not there"
                       : "there is no directory " + ShownHost(dir.dir.PathOf(std::string(typed)));
  }
  return missing;
}

// A link found: where it leads, followed as DOSBox follows links, but only
// under the link rule: the check never reads where another user's link
// leads. False (with *looked saying why) when it leads nowhere it follows.
bool DosView::FollowLink(host::HostPlace* place, Looked* looked) {
  host::HostPlace end;
  const runtime::Failure failure = host::FollowTrustedLinks(*place, &end);
  if (failure.refusal == runtime::Refusal::kForeignLink) {
    // Nothing of what lies beyond, not even whether it is there.
    looked->what = Looked::kUnseen;
    looked->why = "it is a symbolic link that the check does not follow (another user's)";
    return false;
  }
  if (failure || !end.exists) {
    looked->why = "it is a symbolic link to nothing";
    return false;
  }
  *place = std::move(end);
  return true;
}

Looked DosView::Found(const Directory& dir, uint32_t position) {
  Looked looked;
  if (dir.drive_z) {
    looked.what = Looked::kFile;
    looked.on_drive_z = true;
    return looked;
  }
  host::HostPlace place;
  if (const runtime::Failure failure = host::LookAt(dir.dir, dir.host_names[position], &place)) {
    looked.why = "it cannot be looked at: " + runtime::Reason(failure);
    return looked;
  }
  if (place.exists && S_ISLNK(place.st.st_mode) && !FollowLink(&place, &looked)) {
    looked.host_path = dosfiles::ShownHostPath(place.path());
    return looked;
  }
  if (!place.exists) {
    looked.why = "it is not there";
  } else if (S_ISDIR(place.st.st_mode)) {
    looked.what = Looked::kDirectory;
  } else if (S_ISREG(place.st.st_mode)) {
    looked.what = Looked::kFile;
  } else {
    looked.what = Looked::kOther;
    looked.why = "it is no regular file";
  }
  looked.place = std::move(place);
  return looked;
}

// What Look gives for a name that is a directory itself, or for the
// directory on the way that keeps DOS out.
Looked DosView::AtDirectory(const Directory& dir, std::string dos_name, const std::string& host) {
  Looked looked;
  looked.dos_name = std::move(dos_name);
  if (!dir.usable) {
    looked.what = dir.unseen ? Looked::kUnseen : Looked::kNothing;
    looked.why = dir.why;
    if (!host.empty()) looked.host_path = dosfiles::ShownHostPath(host);
    return looked;
  }
  looked.what = Looked::kDirectory;
  looked.on_drive_z = dir.drive_z;
  if (dir.dir.valid()) looked.place.dir = dir.dir;
  return looked;
}

// What Look gives for the last name of its path: a directory is held as
// every directory on the way is (a CD is followed by names in it), a file kept as it was looked at.
Looked DosView::Last(const DirectoryPtr& dir, uint32_t position, std::string dos_name) {
  const std::string& key = dos_name;  // made of names already cut and upper-cased
  if (DirectoryPtr held = Cached(key); held && held->usable)
    return AtDirectory(*held, std::move(dos_name), "");
  if (const auto it = dir->looked.find(position); it != dir->looked.end()) return it->second;
  Looked found = Found(*dir, position);
  found.dos_name = std::move(dos_name);
  if (found.what == Looked::kDirectory && !dir->drive_z) {
    const DirectoryPtr child = Child(found.dos_name, *dir, position);
    return AtDirectory(*child, std::move(found.dos_name), found.place.path());
  }
  // A directory of many names is most often looked into for names each
  // looked at once (the module list's launchers).
  if (dir->host_names.size() > kLookedEntries * 4) return found;
  if (dir->looked.size() == kLookedEntries) dir->looked.clear();
  dir->looked.emplace(position, found);
  return found;
}

// Walks from the drive's root through the names of `absolute` before
// `end`. False when DOS gets no further: *stopped says why.
bool DosView::WalkTo(std::string_view absolute, size_t end, bool explain, Step* step,
                     Looked* stopped) {
  step->dir = Root(textutil::UpperChar(absolute[0]));
  step->dos_name = std::string(1, textutil::UpperChar(absolute[0])) + ":";
  for (size_t start = 3; step->dir->usable && start < end;) {
    const size_t stop = std::min(absolute.find('\\', start), end);
    const std::string_view part = absolute.substr(start, stop - start);
    const std::optional<std::string> cut = CutToDosName(part);
    const std::optional<uint32_t> found = cut ? PositionOf(*step->dir, part, *cut) : std::nullopt;
    if (!found) {
      if (explain) *stopped = Missing(*step->dir, part, false, cut.has_value(), absolute, start);
      stopped->dos_name = std::string(absolute);
      return false;
    }
    step->dos_name += "\\" + *cut;
    step->parent = step->dir;
    step->position = *found;
    step->dir = Child(step->dos_name, *step->dir, *found);
    start = stop + 1;
  }
  if (step->dir->usable) return true;
  const Directory& parent = step->parent ? *step->parent : *step->dir;
  const bool from_parent = step->parent && !parent.drive_z;
  *stopped = AtDirectory(*step->dir, std::string(absolute),
                         from_parent ? parent.dir.PathOf(parent.host_names[step->position]) : "");
  return false;
}

// What Look gives for the last name of its path, in the directory the walk
// reached.
Looked DosView::LookIn(const Step& step, std::string_view name, std::string_view absolute,
                       bool explain) {
  const std::optional<std::string> cut = CutToDosName(name);
  const std::optional<uint32_t> found = cut ? PositionOf(*step.dir, name, *cut) : std::nullopt;
  if (found) return Last(step.dir, *found, step.dos_name + "\\" + *cut);
  Looked missing;
  if (explain) {
    missing =
        Missing(*step.dir, name, true, cut.has_value(), absolute, absolute.size() - name.size());
  } else if (step.dir->names_given_up) {
    missing.what = Looked::kUnseen;
  }
  missing.dos_name = std::string(absolute);
  return missing;
}

Looked DosView::Look(std::string_view absolute, bool explain) {
  Looked looked;
  if (absolute.size() < 3 || absolute[1] != ':' || absolute[2] != '\\') {
    looked.dos_name = std::string(absolute);
    looked.why = Shown(absolute) + " is no absolute DOS name";
    return looked;
  }
  const bool root = absolute.size() == 3;
  const size_t last = root ? 3 : absolute.rfind('\\');
  Step step;
  if (!WalkTo(absolute, last, explain, &step, &looked)) return looked;
  if (root) return AtDirectory(*step.dir, step.dos_name + "\\", "");
  return LookIn(step, absolute.substr(last + 1), absolute, explain);
}

Looked DosView::LookFirst(std::string_view absolute, const std::vector<const char*>& extensions) {
  const size_t last = absolute.size() > 3 ? absolute.rfind('\\') : std::string_view::npos;
  Step step;
  Looked stopped;
  if (last == std::string_view::npos || absolute[1] != ':' || last < 2)
    return Look(std::string(absolute) + extensions.front());
  if (!WalkTo(absolute, last, true, &step, &stopped)) {
    stopped.dos_name = std::string(absolute) + extensions.front();
    return stopped;
  }
  // A program that many batch files start, from a directory of few names,
  // is searched for once (and found: what is not there is said each time).
  const bool keep = step.dir->host_names.size() <= kLookedEntries * 4;
  std::string key;
  if (keep) {
    key = std::string(absolute) + '\0' + std::to_string(extensions.size());
    if (const auto it = searched_.find(key); it != searched_.end()) return it->second;
  }
  Looked first = LookFirstIn(step, absolute, last, extensions);
  if (keep && first.what == Looked::kFile) {
    if (searched_.size() == kLookedEntries * 16) searched_.clear();
    searched_.emplace(std::move(key), first);
  }
  return first;
}

Looked DosView::LookFirstIn(const Step& step, std::string_view absolute, size_t last,
                            const std::vector<const char*>& extensions) {
  for (const char* extension : extensions) {
    const std::string name = std::string(absolute.substr(last + 1)) + extension;
    Looked looked = LookIn(step, name, {}, false);
    if (looked.what == Looked::kFile || looked.what == Looked::kUnseen) return looked;
  }
  const std::string first = std::string(absolute) + extensions.front();
  return LookIn(step, std::string_view(first).substr(last + 1), first, true);
}

runtime::Failure DosView::Open(const Looked& file, int* fd) {
  *fd = -1;
  if (runtime::Failure failure = host::RefuseUnlessOwnerCouldRead(file.place)) return failure;
  return host::OpenPlace(file.place, O_RDONLY, fd);
}

}  // namespace setupcheck
