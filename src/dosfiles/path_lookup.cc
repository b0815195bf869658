#include "dosfiles/path_lookup.h"

#include <sys/stat.h>

#include <vector>

#include "dosfiles/dos_path.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace dosfiles {

namespace {

std::string g_hidden_prefix;  // empty: host paths are shown as they are

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A DOS name taken apart: the drive ("C:" or ""), whether it starts at the
// root, and its names.
struct DosName {
  std::string drive;
  bool rooted = false;
  std::vector<std::string> names;
};

DosName Split(std::string_view dos_name) {
  DosName split;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    split.drive = std::string(dos_name.substr(0, 2));
    dos_name.remove_prefix(2);
  }
  split.rooted = !dos_name.empty() && IsSeparator(dos_name.front());
  size_t start = 0;
  for (size_t i = 0; i <= dos_name.size(); ++i) {
    if (i < dos_name.size() && !IsSeparator(dos_name[i])) continue;
    if (i > start) split.names.emplace_back(dos_name.substr(start, i - start));
    start = i + 1;
  }
  return split;
}

// The first `count` names with the drive and root before them.
std::string Prefix(const DosName& name, size_t count) {
  std::string prefix = name.drive + (name.rooted ? "\\" : "");
  for (size_t i = 0; i < count; ++i) prefix += name.names[i] + (i + 1 < count ? "\\" : "");
  return prefix.empty() ? "." : prefix;
}

std::string Child(std::string host, const std::string& dos_name) {
  if (host.empty() || host.back() != '/') host += '/';
  return host + textutil::NameToUtf8(dos_name);
}

// `host` with the names from `from` on added as they were given.
std::string Below(std::string host, const DosName& name, size_t from) {
  for (size_t i = from; i < name.names.size(); ++i) host = Child(std::move(host), name.names[i]);
  return host;
}

// A place the look-up reached that names can stand below: a directory (a
// link on the way is taken for one: the look-up followed it, or said why not).
bool IsDirectoryPlace(const host::HostPlace& place) {
  return place.name.empty() || S_ISDIR(place.st.st_mode) || S_ISLNK(place.st.st_mode);
}

// The longest start of the name that is there, as `there` names of it, and
// the DOS error of the step after it; false when not even its start is.
struct LongestPart {
  size_t there = 0;
  Failure step_failure;
  host::HostPlace place;
};
bool FindLongestPart(const DosName& name, const Failure& whole_failure, LongestPart* part) {
  part->there = name.names.size();
  part->step_failure = whole_failure;
  while (part->there > 0) {
    --part->there;
    Failure failure = LookUpDosName(Prefix(name, part->there), PathUse::kExisting, &part->place);
    if (!failure) return true;
    part->step_failure = std::move(failure);
  }
  return false;
}

// Why the step after the part that is there failed.
void TellWhyNotThere(std::string_view dos_name, const DosName& name, const LongestPart& part,
                     PathLookup* lookup) {
  const std::string host = part.place.path();
  lookup->host_path = ShownHostPath(Below(host, name, part.there));
  const bool file_is_last = part.there + 1 == name.names.size() && !IsSeparator(dos_name.back());
  if (!IsDirectoryPlace(part.place)) {
    lookup->result = PathLookup::kNotADirectory;
    lookup->where = ShownHostPath(host);
  } else if (const int step_error = part.step_failure.dos_error;
             step_error != kFileNotFound && step_error != kPathNotFound) {
    lookup->result = PathLookup::kCannotLookInto;
    lookup->where = ShownHostPath(host);
    lookup->failure = part.step_failure;
  } else {
    lookup->result = file_is_last && step_error == kFileNotFound ? PathLookup::kNoFile
                                                                 : PathLookup::kNoDirectory;
    lookup->where = ShownHostPath(Child(host, name.names[part.there]));
  }
}

}  // namespace

PathLookup LookUpDosPath(std::string_view dos_name) {
  PathLookup lookup;
  std::string host;
  lookup.failure = ResolveDosPath(dos_name, PathUse::kExisting, &host);
  if (!lookup.failure) {
    lookup.host_path = ShownHostPath(host);
    return lookup;
  }
  const DosName name = Split(dos_name);
  if (!name.drive.empty() && DriveRoot(name.drive[0]).empty()) {
    lookup.result = PathLookup::kUnmappedDrive;
    lookup.drive = textutil::UpperChar(name.drive[0]);
    return lookup;
  }
  LongestPart part;
  if (!FindLongestPart(name, lookup.failure, &part)) {
    // Not even the start of the name is there (a rooted name while the
    // working directory lies on no drive).
    lookup.result = PathLookup::kNoDirectory;
    return lookup;
  }
  TellWhyNotThere(dos_name, name, part, &lookup);
  return lookup;
}

std::string WhyNothingIsThere(const PathLookup& lookup) {
  const std::string where = textutil::VisibleHostText(lookup.where);
  switch (lookup.result) {
    case PathLookup::kFound:
    case PathLookup::kNoFile:
      break;
    case PathLookup::kNoDirectory:
      if (where.empty()) return "the working directory is on no DOS drive";
      return "there is no directory " + where;
    case PathLookup::kNotADirectory:
      return where + " is a file";
    case PathLookup::kCannotLookInto:
      return where + " cannot be searched (DOS error " + std::to_string(lookup.failure.dos_error) +
             ")";
    case PathLookup::kUnmappedDrive: {
      const std::string drive(1, lookup.drive);
      if (const std::string because = UnmappedBecause(lookup.drive); !because.empty())
        return "drive " + drive + ": is not mapped (" + because + ")";
      return "drive " + drive + ": is not mapped; map it with QUOXCFG_DRIVE_" + drive +
             "=<host directory> or a mount line in --dosbox-conf FILE";
    }
  }
  return "";
}

void ShowHostPathsWithout(std::string prefix) { g_hidden_prefix = std::move(prefix); }

std::string ShownHostPath(const std::string& host_path) {
  if (g_hidden_prefix.empty() || !host_path.starts_with(g_hidden_prefix + "/")) return host_path;
  return host_path.substr(g_hidden_prefix.size());
}

}  // namespace dosfiles
