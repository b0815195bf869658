#include "setupcheck/dosbox_names.h"

#include <algorithm>

namespace setupcheck {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// strncmp over std::string: the end compares as a NUL would.
int CompareFirst(const std::string& a, const std::string& b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// Whether `name` (a host name made ready: upper-cased, blanks gone) shares
// the prefix of the made-up name `made_up`: only as many characters count
// as the made-up name keeps before its "~N", or as `name` has before its
// dot (at most eight) less the number's width, whichever is more.
int ComparePrefix(const std::string& name, const std::string& made_up) {
  const size_t tilde = made_up.find('~');
  if (tilde == std::string::npos) return CompareFirst(name, made_up, std::string::npos);
  size_t count = tilde;
  const size_t number = std::min(made_up.find('.', tilde), made_up.size()) - tilde;
  const size_t own = std::min<size_t>(std::min(name.find('.'), name.size()), 8);
  if (own > count + number) count = own - number;
  return CompareFirst(name, made_up, count);
}

}  // namespace

// The number after the "~": one more than that of the last made-up name of
// the same prefix that a binary search of the sorted list meets and walks on
// from, as DOSBox finds it (which is not always the highest one).
unsigned DosboxNamer::NumberFor(const std::string& name) const {
  long low = 0, high = static_cast<long>(made_up_.size()) - 1;
  while (low <= high) {
    long middle = (low + high) / 2;
    const int order = ComparePrefix(name, made_up_[static_cast<size_t>(middle)].name);
    if (order > 0) {
      low = middle + 1;
    } else if (order < 0) {
      high = middle - 1;
    } else {
      unsigned found = 0;
      do {
        found = made_up_[static_cast<size_t>(middle)].number;
        ++middle;
      } while (static_cast<size_t>(middle) < made_up_.size() &&
               ComparePrefix(name, made_up_[static_cast<size_t>(middle)].name) == 0);
      return found + 1;
    }
  }
  return 1;
}

// "ZEMBRE~1" and the last extension, cut to three, for a name that has
// `length` characters before its first dot.
std::string DosboxNamer::MakeUp(const std::string& name, size_t length, bool has_dot) {
  const unsigned number = NumberFor(name);
  const std::string digits = std::to_string(number);
  size_t keep = length;
  if (length + digits.size() + 1 > 8) keep = digits.size() + 1 < 8 ? 8 - digits.size() - 1 : 0;
  std::string made_up = name.substr(0, keep) + "~" + digits;
  if (has_dot) made_up += name.substr(name.rfind('.'), 4);
  made_up.resize(std::min<size_t>(made_up.size(), 12));
  const auto at = std::upper_bound(
      made_up_.begin(), made_up_.end(), made_up,
      [](const std::string& value, const MadeUp& element) { return value < element.name; });
  made_up_.insert(at, {made_up, number});
  return made_up;
}

std::string DosboxNamer::Next(std::string_view host_name) {
  const uint32_t position = position_++;
  std::string name;
  bool made_up = false;
  for (char c : host_name) {
    if (c == ' ')
      made_up = true;  // DOSBox drops the blanks and makes up a name
    else
      name += Upper(c);
  }
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.size() - dot > 4) {
    // An extension longer than three: leading dots go too (".profile").
    name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
    made_up = true;
    dot = name.find('.');
  }
  const size_t length = dot == std::string::npos ? name.size() : dot;
  made_up = made_up || length > 8 || index_.count(name) != 0;
  if (made_up) {
    if (made_up_.size() >= kMostMadeUp) {
      gave_up_ = true;
      return "";
    }
    name = MakeUp(name, length, dot != std::string::npos);
  }
  if (name.size() > 1 && name.back() == '.' && name != "..") name.pop_back();
  index_.emplace(name, position);
  return name;
}

std::vector<std::string> DosboxNamesOf(const std::vector<std::string>& host_names) {
  DosboxNamer namer;
  std::vector<std::string> names;
  names.reserve(host_names.size());
  for (const std::string& host_name : host_names) names.push_back(namer.Next(host_name));
  return names;
}

std::optional<std::string> CutToDosName(std::string_view typed) {
  if (typed == "." || typed == "..") return std::string(typed);
  std::string name, extension;
  bool dot = false;
  for (char c : typed) {
    if (c == '.') {
      if (dot) return std::nullopt;
      dot = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == ':' || c == '"' || c == '*' || c == '?' || c == '<' ||
        c == '>' || c == '|' || c == '\\' || c == '/')
      return std::nullopt;
    std::string& part = dot ? extension : name;
    part += Upper(c);
  }
  if (name.empty()) return std::nullopt;
  name.resize(std::min<size_t>(name.size(), 8));
  extension.resize(std::min<size_t>(extension.size(), 3));
  return extension.empty() ? name : name + "." + extension;
}

const std::vector<std::string>& DriveZNames() {
  static const std::vector<std::string> kNames = {
      "COMMAND.COM", "AUTOEXEC.BAT", "KEYB.COM", "IMGMOUNT.COM", "BOOT.COM",  "INTRO.COM",
      "RESCAN.COM",  "LOADFIX.COM",  "MEM.COM",  "MOUNT.COM",    "MIXER.COM", "CONFIG.COM"};
  return kNames;
}

}  // namespace setupcheck
