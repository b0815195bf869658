/*
 * Keeps what is known of DOS's drives, directories, PATH and argument, and makes names absolute
 * from it. ChangeDirectory stores each drive's directory as the names below its root, already
 * cleaned of dots and doubled separators by Walk; AbsoluteOf puts the drive and that directory
 * before a relative name. An entry missing from dirs_ means unknown, while an empty string means
 * the root, so the two must not be mixed up.
 */
#include "setupcheck/shell_state.h"

#include <algorithm>

#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// `below` (names under a root, "\"-separated) with `name`'s names taken
// on: . stays, .. goes back one but never above the root.
void TakeNames(std::string_view text, std::string* joined) {
  size_t start = 0;
  // Runs one step past the end so that the last name, which no separator follows, is taken on too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) continue;
    const std::string_view part = text.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With no backslash left the result is empty, the root: DOORS\QUOX goes to DOORS, then to
      // nothing, and stays there.
      const size_t last = joined->rfind('\\');
      joined->resize(last == std::string::npos ? 0 : last);
      continue;
    }
    if (!joined->empty()) *joined += '\\';
    *joined += part;
  }
}

std::string Walk(std::string_view below, std::string_view name) {
  std::string joined;
  joined.reserve(below.size() + name.size() + 1);
  TakeNames(below, &joined);
  TakeNames(name, &joined);
  return joined;
}

}  // namespace

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

ShellState ShellState::In(std::string_view directory) {
  ShellState state;
  // Anything without a drive letter and colon gives a state in which nothing is known.
  if (directory.size() < 2 || directory[1] != ':' || !IsDriveLetter(directory[0])) return state;
  state.drive_ = textutil::UpperChar(directory[0]);
  state.ChangeDirectory(std::string(1, state.drive_) + ":\\" + Walk("", directory.substr(2)));
  return state;
}

const std::string* ShellState::DirectoryOf(char letter) const {
  for (const auto& [drive, below] : dirs_) {
    if (drive == letter) return &below;
  }
  return nullptr;
}

Absolute ShellState::AbsoluteOf(std::string_view name) const {
  char letter = drive_;
  if (name.size() >= 2 && name[1] == ':') {
    if (!IsDriveLetter(name[0]))
      return {Absolute::kNoName, "", textutil::VisibleText(name.substr(0, 2)) + " names no drive"};
    letter = textutil::UpperChar(name[0]);
    name.remove_prefix(2);
  }
  // Even a name from the root, such as \X.BAT, needs the current drive.
  if (letter == 0) return {Absolute::kUnknown, "", "the current drive is not known here"};
  std::string_view below;
  // Only a relative name needs the drive's directory, so D:\X.BAT is known when D:'s directory is
  // not, and D:X.BAT is unknown.
  if (name.empty() || !IsSeparator(name.front())) {
    const std::string* current = DirectoryOf(letter);
    if (current == nullptr) {
      return {Absolute::kUnknown, "",
              std::string("the current directory of drive ") + letter + ": is not known here"};
    }
    below = *current;
  }
  return {Absolute::kKnown, std::string(1, letter) + ":\\" + Walk(below, name), ""};
}

void ShellState::ChangeDrive(char letter) {
  drive_ = IsDriveLetter(letter) ? textutil::UpperChar(letter) : 0;
}

void ShellState::ChangeDirectory(std::string_view absolute) {
  if (absolute.size() < 2 || absolute[1] != ':' || !IsDriveLetter(absolute[0])) return;
  const char letter = textutil::UpperChar(absolute[0]);
  std::string below = Walk("", absolute.substr(2));
  // Inserting in letter order keeps dirs_ sorted, so Key and operator== give the same answer
  // whatever order the drives were set in.
  const auto at = std::lower_bound(dirs_.begin(), dirs_.end(), letter,
                                   [](const auto& entry, char c) { return entry.first < c; });
  if (at != dirs_.end() && at->first == letter)
    at->second = std::move(below);
  else
    dirs_.insert(at, {letter, std::move(below)});
}

void ShellState::ForgetDirectory(char letter) {
  if (letter == 0) letter = drive_;
  // With the current drive unknown, the directory lost may be that of any drive, so none can be
  // kept.
  if (letter == 0) return ForgetDirectories();
  letter = textutil::UpperChar(letter);
  std::erase_if(dirs_, [letter](const auto& entry) { return entry.first == letter; });
}

void ShellState::ForgetDirectories() { dirs_.clear(); }

void ShellState::Merge(const ShellState& other) {
  if (drive_ != other.drive_) drive_ = 0;
  // A directory stays only if both states know it and it is the same; one that a single side knows
  // goes too, since the other way there may have left another.
  std::erase_if(dirs_, [&other](const auto& entry) {
    const std::string* theirs = other.DirectoryOf(entry.first);
    return theirs == nullptr || *theirs != entry.second;
  });
  if (path_ != other.path_) path_.reset();
  if (argument_ != other.argument_) argument_ = kUnknownArgument;
}

std::string ShellState::Key() const {
  std::string key(1, drive_ == 0 ? '?' : drive_);
  for (const auto& [letter, below] : dirs_) {
    key += '\0';
    key += letter;
    key += below;
  }
  key += '\0';
  // The P keeps a known PATH, even an empty one or one that reads "?", apart from an unknown one.
  key += path_ ? "P" + *path_ : "?";
  key += '\0';
  key += std::to_string(argument_);
  return key;
}

std::string NameKey(std::string_view absolute) {
  std::string key(absolute);
  for (char& c : key) c = c == '/' ? '\\' : textutil::UpperChar(c);
  return key;
}

}  // namespace setupcheck
