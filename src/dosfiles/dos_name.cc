/*
 * Checks names byte by byte against the 8.3 form and words the first problem found.
 * FindLongComponent cuts a directory into its components and puts each through ShortNameProblem,
 * stopping at the first that fails.
 */
#include "dosfiles/dos_name.h"

#include <cstdlib>

namespace dosfiles {

namespace {

constexpr size_t kMaxBase = 8;
constexpr size_t kMaxExtension = 3;
constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";

bool IsNameCharacter(char c) {
  // Where char is signed, bytes from 128 up are negative and would fail the comparison below.
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || u >= 128 ||
         kPunctuation.find(c) != std::string_view::npos;
}

std::string CharacterProblem(char c) {
  if (c == ' ') return "holds a blank";
  if (static_cast<unsigned char>(c) < 32 || c == 127) return "holds a control character";
  return std::string("holds the character ") + c;
}

}  // namespace

// Characters are checked before the shape, so a name with several faults reports a bad character
// first. "ARCHIVE.TAR.GZ" splits at its first dot into "ARCHIVE" and "TAR.GZ", and the second dot
// is reported before the extension's length.
std::string ShortNameProblem(std::string_view name) {
  for (char c : name) {
    if (c != '.' && !IsNameCharacter(c)) return CharacterProblem(c);
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty()) return "has no name before its dot";
  if (base.size() > kMaxBase) return "is longer than 8 characters";
  if (extension.find('.') != std::string_view::npos) return "holds more than one dot";
  if (dot != std::string_view::npos && extension.empty()) return "ends in a dot";
  if (extension.size() > kMaxExtension) return "has an extension longer than 3 characters";
  return "";
}

bool FindLongComponent(std::string_view dos_directory, LongComponent* found) {
  if (dos_directory.size() >= 2 && dos_directory[1] == ':') dos_directory.remove_prefix(2);
  size_t start = 0;
  // start may equal the size, as after the last separator of "C:\LORD\"; that empty component is
  // skipped, and start then passes the size and ends the loop.
  while (start <= dos_directory.size()) {
    size_t end = dos_directory.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dos_directory.size();
    std::string_view name = dos_directory.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") {
      std::string why = ShortNameProblem(name);
      if (!why.empty()) {
        *found = LongComponent{std::string(name), why};
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool LongNamesAllowed() {
  const char* setting = std::getenv("QUOXCFG_LONG_NAMES");
  // Unset, empty or another value such as "yes" counts as no.
  return setting != nullptr && std::string_view(setting) == "1";
}

}  // namespace dosfiles
