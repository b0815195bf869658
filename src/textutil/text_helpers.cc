/*
 * Works byte by byte with fixed ASCII ranges, so no locale changes a result and code page 437
 * letters pass through. PadRight changes its argument in place; the other functions return new
 * text. UpperText is UpperString put back into a String255, and both share UpperChar with
 * EqualIgnoringCase.
 */
#include "textutil/text_helpers.h"

#include <string>

namespace textutil {

namespace {
constexpr char kBlank = ' ';
constexpr char kGrave = '`';
}  // namespace

String255 TrimSpaces(String255 s) {
  const std::string& text = s.str();
  size_t first = text.find_first_not_of(kBlank);
  // Empty or all-blank text ends here; substr at npos would throw.
  if (first == std::string::npos) return String255();
  size_t last = text.find_last_not_of(kBlank);
  return String255(std::string_view(text).substr(first, last - first + 1));
}

void PadRight(String255& s, int32_t n) {
  // The length never passes 255, so a larger n simply stops at the maximum.
  while (static_cast<int32_t>(s.size()) < n && s.size() < String255::kMaxLength) s.Append(" ");
}

String255 StripMarkup(String255 s) {
  std::string shown;
  const std::string& text = s.str();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kGrave) {
      // In "a`2b" this moves from the accent to the 2 and the loop steps on to b, leaving "ab".
      ++i;  // the code character goes with its accent
      continue;
    }
    shown += text[i];
  }
  return String255(shown);
}

String255 UpperText(String255 s) { return String255(UpperString(s.str())); }

std::string UpperString(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string LowerString(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

}  // namespace textutil
