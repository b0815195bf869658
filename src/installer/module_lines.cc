#include "installer/module_lines.h"

#include <cctype>
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "installer/module_files.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

// The name every line of the module holds, upper-cased, with the position of
// its dot: the search sieves for a dot between an X and a B and then compares
// the whole name there.
constexpr std::string_view kModuleName = kLauncherName;
constexpr size_t kDotAt = 4;

bool NameStartsAt(const char* text) {
  for (size_t i = 0; i < kModuleName.size(); ++i) {
    if (textutil::UpperChar(text[i]) != kModuleName[i]) return false;
  }
  return true;
}

#ifdef __SSE2__
// The places dot[0] .. dot[15] where a dot stands between an X and a B, as
// bits. Setting bit 5 folds only 'X' onto 'x' and only 'B' onto 'b', so the
// sieve lets every real match through; the dots of file names and sentences
// rarely pass it. Reads dot[-1] .. dot[16].
inline unsigned DotsBetweenXAndB(const char* dot) {
  const __m128i dots = _mm_set1_epi8('.'), xs = _mm_set1_epi8('x'), bs = _mm_set1_epi8('b');
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dot));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dot - 1));
  __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dot + 1));
  __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(at, dots),
                               _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(before, fold), xs),
                                             _mm_cmpeq_epi8(_mm_or_si128(after, fold), bs)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// The first name whose dot is at one of the places of `mask`, or nullptr.
const char* NameAtOneOf(const char* dot, unsigned mask) {
  for (; mask != 0; mask &= mask - 1) {
    const char* name = dot + __builtin_ctz(mask) - kDotAt;
    if (NameStartsAt(name)) return name;
  }
  return nullptr;
}

// The first name with its dot in [dot, last_dot], at least 16 places: 32
// places a step while they last, then 16, then one more window that ends
// at the last place.
const char* FindNameBySieve(const char* dot, const char* last_dot) {
  for (; last_dot - dot >= 31; dot += 32) {
    const unsigned mask = DotsBetweenXAndB(dot) | DotsBetweenXAndB(dot + 16) << 16;
    if (mask == 0) continue;
    if (const char* name = NameAtOneOf(dot, mask)) return name;
  }
  for (; last_dot - dot >= 15; dot += 16) {
    if (const char* name = NameAtOneOf(dot, DotsBetweenXAndB(dot))) return name;
  }
  if (dot > last_dot) return nullptr;
  return NameAtOneOf(last_dot - 15, DotsBetweenXAndB(last_dot - 15));
}
#endif

// The first place in [begin, end) where the name stands, or end.
const char* FindName(const char* begin, const char* end) {
  if (end - begin < static_cast<std::ptrdiff_t>(kModuleName.size())) return end;
  const char* dot = begin + kDotAt;
  const char* const last_dot = end - kModuleName.size() + kDotAt;
#ifdef __SSE2__
  if (last_dot - dot >= 15) {
    const char* name = FindNameBySieve(dot, last_dot);
    return name != nullptr ? name : end;
  }
#endif
  for (; dot <= last_dot; ++dot) {
    if (*dot == '.' && NameStartsAt(dot - kDotAt)) return dot - kDotAt;
  }
  return end;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

size_t FindModuleName(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* name = FindName(text.data(), end);
  return name == end ? std::string_view::npos : static_cast<size_t>(name - text.data());
}

bool NamesModule(std::string_view line) { return FindModuleName(line) != std::string_view::npos; }

bool ListsModule(std::string_view line) { return !line.starts_with(';') && NamesModule(line); }

bool CallsLauncher(const std::string& line) {
  if (!NamesModule(line)) return false;
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '@') ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::string_view command = std::string_view(line).substr(at);
  if (command.starts_with("::")) return false;
  bool rem = command.size() >= 3 && textutil::UpperChar(command[0]) == 'R' &&
             textutil::UpperChar(command[1]) == 'E' && textutil::UpperChar(command[2]) == 'M';
  // REM ends at a blank or a separator ("REM.", "REM:"), not in a longer word.
  bool rem_ends = command.size() == 3 || !std::isalnum(static_cast<unsigned char>(command[3]));
  return !(rem && rem_ends);
}

}  // namespace installer
