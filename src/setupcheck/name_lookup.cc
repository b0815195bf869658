#include "setupcheck/name_lookup.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dosfiles/dos_name.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/host_calls.h"
#include "dosfiles/host_dir.h"
#include "dosfiles/path_lookup.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/finding.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

using dosfiles::PathLookup;

// A directory of the cache: held open, with its names in DOS form,
// upper-cased; `usable` false when it cannot be looked in (the slow way
// then says why).
struct CachedDirectory {
  bool usable = false;
  dosfiles::HostDir dir;
  std::unordered_set<std::string> names;
};
using DirectoryCache = std::unordered_map<std::string, CachedDirectory>;
std::unique_ptr<DirectoryCache> g_cache;  // while a ScopedNameCache lives

// The extensions DOS runs, in the order it tries them for a bare name.
constexpr const char* kProgramExtensions[] = {".COM", ".EXE", ".BAT"};

std::string WhyNothing(const PathLookup& lookup) {
  const std::string why = dosfiles::WhyNothingIsThere(lookup);
  return why.empty() ? "it is not there" : why;
}

Looked Nothing(std::string_view absolute) {
  const PathLookup lookup = dosfiles::LookUpDosPath(absolute);
  return {Looked::kNothing, lookup.host_path, WhyNothing(lookup)};
}

// The extension of the last name ("" for none), upper-cased, with its dot.
std::string ExtensionOf(std::string_view name) {
  const size_t last = name.find_last_of("\\:");
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (last != std::string_view::npos && dot < last)) return "";
  return textutil::UpperString(name.substr(dot));
}

bool IsProgramExtension(const std::string& extension) {
  for (const char* known : kProgramExtensions) {
    if (extension == known) return true;
  }
  return false;
}

Program Found(std::string absolute, Looked looked) {
  Program program{Program::kFound, std::move(absolute), std::move(looked)};
  program.batch = ExtensionOf(program.dos_name) == ".BAT";
  return program;
}

// NAME.COM, NAME.EXE, NAME.BAT: the first that is a file.
Program Search(const std::string& absolute) {
  for (const char* extension : kProgramExtensions) {
    Looked looked = LookAtName(absolute + extension);
    if (looked.what == Looked::kFile) return Found(absolute + extension, std::move(looked));
  }
  Program missing{Program::kMissing, absolute, Nothing(absolute)};
  missing.looked.why = "none of " + Shown(absolute) + ".COM, .EXE and .BAT is there";
  return missing;
}

// What the entry found is: links followed, as DOSBox follows them, but only
// under the file layer's link rule; nothing is said of what lies beyond a
// link that is not followed.
Looked LookedAt(dosfiles::HostPlace place) {
  if (!place.name.empty() && S_ISLNK(place.st.st_mode)) {
    dosfiles::HostPlace end;
    const runtime::Failure failure = dosfiles::FollowTrustedLinks(place, &end);
    if (failure.refusal == runtime::Refusal::kForeignLink)
      return {Looked::kOther, dosfiles::ShownHostPath(place.path()),
              "it is " + runtime::Reason(failure)};
    if (failure || !end.exists)
      return {Looked::kNothing, dosfiles::ShownHostPath(place.path()),
              "it is a symbolic link to nothing"};
    place = std::move(end);
  }
  Looked looked{Looked::kOther, dosfiles::ShownHostPath(place.path()), "it is no regular file"};
  if (place.name.empty() || S_ISDIR(place.st.st_mode)) {
    looked.what = Looked::kDirectory;
    looked.why = "it is a directory";
  } else if (S_ISREG(place.st.st_mode)) {
    looked.what = Looked::kFile;
    looked.why.clear();
  }
  if (!place.name.empty()) {
    looked.device = place.st.st_dev;
    looked.inode = place.st.st_ino;
  }
  return looked;
}

const CachedDirectory& Cached(const std::string& directory) {
  auto [it, added] = g_cache->try_emplace(NameKey(directory));
  if (!added) return it->second;
  CachedDirectory& cached = it->second;
  dosfiles::HostPlace place;
  std::vector<std::string> names;
  if (dosfiles::LookUpDosName(directory + "\\", dosfiles::PathUse::kExisting, &place) ||
      !place.name.empty() ||
      dosfiles::host::ListDirectory(place.dir.fd(), &names, place.dir.path().c_str()) != 0)
    return cached;
  cached.usable = true;
  cached.dir = place.dir;
  std::string dos_name;
  for (const std::string& name : names) {
    if (textutil::NameFromUtf8(name, &dos_name))
      cached.names.insert(textutil::UpperString(dos_name));
  }
  return cached;
}

// The look through the cache: nullopt where it cannot tell.
std::optional<Looked> LookThroughCache(std::string_view absolute) {
  const size_t separator = absolute.find_last_of('\\');
  if (separator == std::string_view::npos || separator < 2) return std::nullopt;
  const std::string_view name = absolute.substr(separator + 1);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::nullopt;
  const std::string directory(absolute.substr(0, separator == 2 ? 3 : separator));
  const CachedDirectory& cached = Cached(directory);
  if (!cached.usable) return std::nullopt;
  if (cached.names.count(textutil::UpperString(name)) == 0) {
    return Looked{Looked::kNothing,
                  dosfiles::ShownHostPath(cached.dir.PathOf(textutil::NameToUtf8(name))),
                  "it is not there"};
  }
  dosfiles::HostPlace place;
  if (dosfiles::LookUpEntry(cached.dir, name, &place)) return std::nullopt;
  return LookedAt(std::move(place));
}

}  // namespace

ScopedNameCache::ScopedNameCache() { g_cache = std::make_unique<DirectoryCache>(); }
ScopedNameCache::~ScopedNameCache() { g_cache.reset(); }

Looked LookAtName(std::string_view absolute) {
  if (g_cache) {
    if (std::optional<Looked> looked = LookThroughCache(absolute)) return *looked;
  }
  dosfiles::HostPlace place;
  if (dosfiles::LookUpDosName(absolute, dosfiles::PathUse::kExisting, &place))
    return Nothing(absolute);
  return LookedAt(std::move(place));
}

bool FindLongName(std::string_view dos_name, std::string* name, std::string* why) {
  if (dosfiles::LongNamesAllowed()) return false;
  if (dos_name.size() >= 2 && dos_name[1] == ':') dos_name.remove_prefix(2);
  size_t start = 0;
  for (size_t i = 0; i <= dos_name.size(); ++i) {
    if (i < dos_name.size() && dos_name[i] != '\\' && dos_name[i] != '/') continue;
    const std::string_view part = dos_name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == "." || part == "..") continue;
    std::string problem = dosfiles::ShortNameProblem(part);
    if (problem.empty()) continue;
    *name = std::string(part);
    *why = std::move(problem);
    return true;
  }
  return false;
}

Program FindProgram(const Place& place, std::string_view word, bool bare_names_here) {
  Program program;
  const bool bare = word.find_first_of("\\:") == std::string_view::npos;
  const std::optional<std::string> absolute = place.Absolute(word);
  if (!absolute || HoldsVariable(word)) return program;
  program.dos_name = *absolute;
  std::string long_name, why;
  if (FindLongName(word, &long_name, &why)) {
    program.result = Program::kLongName;
    program.looked = Nothing(*absolute);
    program.why =
        Shown(long_name) + " " + why + ", and DOS knows only 8.3 names: it cannot reach it";
    return program;
  }
  const std::string extension = ExtensionOf(word);
  if (extension.empty()) {
    Program searched = Search(*absolute);
    if (searched.result == Program::kMissing && bare && !bare_names_here) return program;
    return searched;
  }
  if (!IsProgramExtension(extension) && !bare_names_here) return program;
  Looked looked = LookAtName(*absolute);
  if (looked.what == Looked::kFile) return Found(*absolute, std::move(looked));
  program.result = Program::kMissing;
  program.looked = std::move(looked);
  return program;
}

}  // namespace setupcheck
