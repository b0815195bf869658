/*
 * Keeps track of a current drive and a current directory per drive, and resolves DOS names against
 * them. Directories are stored without drive or leading backslash, in the form Walk produces, so
 * two equal places compare equal field by field apart from letter case. Absolute puts a drive
 * letter, the root and Walk's result together, and gives nullopt when a piece it needs is unknown.
 */
#include "setupcheck/dos_place.h"

#include <cctype>
#include <vector>

#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// `letter` must be a letter, in either case: A gives 0 and Z gives 25, the bounds of the array of
// directories.
int DriveIndex(char letter) { return textutil::UpperChar(letter) - 'A'; }

// `below` (names under a root, "\"-separated) with `name`'s names taken
// on: . stays, .. goes back one but never above the root.
std::string Walk(const std::string& below, std::string_view name) {
  std::vector<std::string> names;
  auto take = [&names](std::string_view text) {
    size_t start = 0;
    // Runs one step past the last character so that the final name, which no separator closes, is
    // taken too.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && !IsSeparator(text[i])) continue;
      const std::string_view part = text.substr(start, i - start);
      start = i + 1;
      // Empty parts come from leading, doubled or trailing separators and add nothing.
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!names.empty()) names.pop_back();
      } else {
        names.emplace_back(part);
      }
    }
  };
  // The order matters: a .. in `name` has to find the names of `below` already in the list to
  // remove them.
  take(below);
  take(name);
  std::string joined;
  for (const std::string& part : names) joined += (joined.empty() ? "" : "\\") + part;
  return joined;
}

}  // namespace

Place Place::In(std::string_view directory) {
  Place place;
  if (!HasDrive(directory)) return place;
  place.drive_ = textutil::UpperChar(directory[0]);
  place.dirs_[DriveIndex(place.drive_)] = Walk("", directory.substr(2));
  return place;
}

std::optional<std::string> Place::Absolute(std::string_view name) const {
  char letter = drive_;
  if (HasDrive(name)) {
    letter = textutil::UpperChar(name[0]);
    name.remove_prefix(2);
  }
  if (letter == 0) return std::nullopt;
  std::string below;
  // Only a name that does not begin at the root needs the drive's current directory. "\X.BAT"
  // therefore resolves on a known drive whose directory is unknown.
  if (name.empty() || !IsSeparator(name.front())) {
    const std::optional<std::string>& current = dirs_[DriveIndex(letter)];
    if (!current) return std::nullopt;
    below = *current;
  }
  return std::string(1, letter) + ":\\" + Walk(below, name);
}

// The dot adds no name, so the result is the stored directory itself, or "C:\" when that is empty.
std::optional<std::string> Place::Current() const { return Absolute("."); }

void Place::ChangeDrive(char letter) { drive_ = textutil::UpperChar(letter); }

// The current drive stays as it is, as with CD in DOS.
void Place::ChangeDirectory(const std::string& directory) {
  if (!HasDrive(directory)) return;
  dirs_[DriveIndex(directory[0])] = Walk("", directory.substr(2));
}

void Place::Forget() { *this = Place(); }

void Place::ForgetDirectory(char letter) {
  if (letter == 0) letter = drive_;
  if (letter == 0) {
    // Without a current drive, the directory that changed could be that of any drive, so none can
    // be kept.
    dirs_.fill(std::nullopt);
    return;
  }
  dirs_[DriveIndex(letter)] = std::nullopt;
}

// Works character by character and does not resolve . or .., so names should have gone through
// Place::Absolute first.
std::string NameKey(std::string_view absolute) {
  std::string key(absolute);
  for (char& c : key) c = c == '/' ? '\\' : textutil::UpperChar(c);
  return key;
}

}  // namespace setupcheck
