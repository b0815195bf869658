#include "installer/module_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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

// The launcher's name without its extension, as a batch line may call it.
constexpr std::string_view kLauncherStem = "QUOX";

// The four letters at once: setting bit 5 of each folds only its two cases
// onto the small one.
bool StemStartsAt(const char* text) {
  uint32_t four;
  std::memcpy(&four, text, sizeof four);
  uint32_t stem;
  std::memcpy(&stem, "quox", sizeof stem);
  return (four | 0x20202020u) == stem;
}

#ifdef __SSE2__
// The places p[0] .. p[15] where a Q stands and an X three places on, in
// any case (bit 5 folds only 'Q' onto 'q' and 'X' onto 'x'). Reads p[0] ..
// p[18].
inline unsigned QsBeforeXs(const char* p) {
  const __m128i fold = _mm_set1_epi8(0x20), qs = _mm_set1_epi8('q'), xs = _mm_set1_epi8('x');
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
  __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, fold), qs),
                               _mm_cmpeq_epi8(_mm_or_si128(last, fold), xs));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The first place in [p, end) where "QUOX" stands, in any case, and
// `accept` takes it, or end: 32 places a step while they last, then 16, then
// one at a time. A place not taken costs no new start of the search.
template <typename Accept>
const char* FindStem(const char* p, const char* end, const Accept& accept) {
  auto take = [&](const char* at) { return StemStartsAt(at) && accept(at); };
#ifdef __SSE2__
  auto first_in = [&](const char* from, unsigned mask) -> const char* {
    for (; mask != 0; mask &= mask - 1) {
      const char* at = from + __builtin_ctz(mask);
      if (take(at)) return at;
    }
    return nullptr;
  };
  for (; end - p >= 35; p += 32) {
    const unsigned mask = QsBeforeXs(p) | QsBeforeXs(p + 16) << 16;
    if (mask == 0) continue;
    if (const char* at = first_in(p, mask)) return at;
  }
  for (; end - p >= 19; p += 16) {
    if (const char* at = first_in(p, QsBeforeXs(p))) return at;
  }
#endif
  for (; end - p >= static_cast<std::ptrdiff_t>(kLauncherStem.size()); ++p) {
    if (take(p)) return p;
  }
  return end;
}

// Where a line of `lines` (whole lines, each ended by LF) begins with ";",
// the last such line; and how many line ends stand from there to the end.
// False when no line begins with ";": *line_ends then counts them all.
bool FindLastCommentStart(std::string_view lines, size_t* line_ends) {
  const char* const begin = lines.data();
  const char* p = begin + lines.size();
  size_t count = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), semicolon = _mm_set1_epi8(';');
  // Each block looks at the byte before it, so the first byte is left to
  // the plain loop below.
  for (; p - begin >= 17; p -= 16) {
    const char* block = p - 16;
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block - 1));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)));
    const unsigned starts = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, semicolon), _mm_cmpeq_epi8(before, lf))));
    if (starts != 0) {
      const int last = 31 - __builtin_clz(starts);
      *line_ends = count + static_cast<size_t>(__builtin_popcount(ends >> last));
      return true;
    }
    count += static_cast<size_t>(__builtin_popcount(ends));
  }
#endif
  while (p > begin) {
    --p;
    if (*p == '\n') ++count;
    if (*p == ';' && (p == begin || p[-1] == '\n')) {
      *line_ends = count;
      return true;
    }
  }
  *line_ends = count;
  return false;
}

// Where the command interpreter ends a command's name: at a blank, a switch,
// a separator, a redirection or a pipe.
constexpr std::string_view kNameEnds = " \t/,;=+<>|";

// A set of characters as a table, for tests of one byte at a time.
struct CharSet {
  constexpr explicit CharSet(std::string_view set) {
    for (char c : set) has[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
  bool has[256] = {};
};
constexpr CharSet kNameEnd(kNameEnds), kCallSeparator(" \t,;="), kLeading(" \t@");

// Whether the name at `at` may be the end of a batch line's command: before
// it, back to the start of its line (or of `text`, which begins one), stand
// only a drive and path, and before those only blanks and "@", and CALL with
// its separators. What CommandOf finds is always such a name; the test looks
// at a few bytes only.
bool MayEndCommand(const char* text, const char* at) {
  const char* p = at;
  auto back_over = [&](auto&& take) {
    while (p > text && p[-1] != '\n' && take(p[-1])) --p;
  };
  back_over([](char c) { return !kNameEnd(c); });
  back_over(kCallSeparator);
  // Setting bit 5 folds only the letter's two cases onto the small one.
  const bool call = p - text >= 4 && (p[-4] | 0x20) == 'c' && (p[-3] | 0x20) == 'a' &&
                    (p[-2] | 0x20) == 'l' && (p[-1] | 0x20) == 'l';
  if (call) p -= 4;
  back_over(kLeading);
  return p == text || p[-1] == '\n';
}

// The first word of a line, after blanks: what LORD runs for an entry.
std::string_view FirstWord(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && textutil::IsBlankOrTab(line[at])) ++at;
  size_t end = at;
  while (end < line.size() && !textutil::IsBlankOrTab(line[end])) ++end;
  return line.substr(at, end - at);
}

// A batch line's command, after blanks, "@" and CALL.
std::string_view CommandOf(std::string_view line) {
  auto word_at = [&](size_t at) {
    at = std::min(at, line.size());
    return line.substr(at, std::min(line.find_first_of(kNameEnds, at), line.size()) - at);
  };
  std::string_view word = word_at(line.find_first_not_of(" \t@"));
  if (!textutil::EqualIgnoringCase(word, "CALL")) return word;
  const size_t after = static_cast<size_t>(word.data() + word.size() - line.data());
  return word_at(line.find_first_not_of(" \t,;=", after));
}

// True when `word` names the launcher itself, QUOX.BAT (or QUOX, when
// `stem_too`), with or without drive and path.
bool NamesLauncher(std::string_view word, bool stem_too) {
  const size_t cut = word.find_last_of("\\/:");
  const std::string_view name = cut == std::string_view::npos ? word : word.substr(cut + 1);
  return textutil::EqualIgnoringCase(name, kModuleName) ||
         (stem_too && textutil::EqualIgnoringCase(name, kLauncherStem));
}

}  // namespace

size_t FindModuleName(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* name = FindName(text.data(), end);
  return name == end ? std::string_view::npos : static_cast<size_t>(name - text.data());
}

bool NamesModule(std::string_view line) { return FindModuleName(line) != std::string_view::npos; }

OurLine OurLines::Next(std::string_view line) {
  if (file_ == LordFile::kMaintenance) {
    return NamesLauncher(CommandOf(line), true) ? OurLine::kCall : OurLine::kNone;
  }
  if (in_entry_) {
    in_entry_ = false;
    return std::exchange(ours_, false) ? OurLine::kText : OurLine::kNone;
  }
  if (line.starts_with(';')) return OurLine::kNone;
  in_entry_ = true;
  ours_ = NamesLauncher(FirstWord(line), false);
  return ours_ ? OurLine::kLauncher : OurLine::kNone;
}

size_t OurLines::FindCandidate(std::string_view text) const {
  if (file_ == LordFile::kModuleList) return FindModuleName(text);
  // The text begins a line: a QUOX that no command can end in is passed by
  // here, without reading its whole line.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* stem =
      FindStem(begin, end, [begin](const char* at) { return MayEndCommand(begin, at); });
  return stem == end ? std::string_view::npos : static_cast<size_t>(stem - begin);
}

// After a line that begins with ";" the next line begins an entry, whether
// that line was a comment or a text; between such lines every line turns
// the pairing over.
void OurLines::PassOver(std::string_view lines) {
  if (file_ != LordFile::kModuleList || lines.empty()) return;
  size_t line_ends = 0;
  if (FindLastCommentStart(lines, &line_ends)) {
    in_entry_ = (line_ends - 1) % 2 == 1;  // the lines after that line's own end
  } else {
    in_entry_ = in_entry_ != (line_ends % 2 == 1);
  }
  ours_ = false;
}

}  // namespace installer
