#include "dosfiles/line_scan.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dosfiles {

namespace {

bool IsLineStop(char c) { return c == '\n' || c == '\r' || c == kCtrlZ; }

#ifdef __SSE2__
// The places p[0] .. p[15] that break a run of plain lines, as bits: a
// Ctrl-Z, a CR whose next byte is no LF, a byte that is no CR before an LF.
// Reads p[0] .. p[16].
inline unsigned RunBreaks(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i breaks = _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)),
                                _mm_cmpeq_epi8(here, ctrl_z));
  return static_cast<unsigned>(_mm_movemask_epi8(breaks));
}
#endif

}  // namespace

// The first CR, LF or Ctrl-Z in [p, end), or end: one pass over the bytes,
// sixteen at a time, which matters when a large file is filtered line by line.
const char* FindLineStop(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_cmpeq_epi8(bytes, ctrl_z));
    if (int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && !IsLineStop(*p)) ++p;
  return p;
}

// The end of the run of whole lines at `begin` that each end in CR LF,
// with no other CR or LF and no Ctrl-Z among them, up to the last such line
// end before `end`: the lines a pass may take as they stand.
const char* PlainLinesEnd(const char* begin, const char* end) {
  if (begin == end || *begin == '\n') return begin;
  const char* p = begin;
#ifdef __SSE2__
  for (; end - p >= 33; p += 32) {
    if ((RunBreaks(p) | RunBreaks(p + 16)) != 0) break;
  }
  for (; end - p >= 17; p += 16) {
    if (unsigned mask = RunBreaks(p)) {
      p += __builtin_ctz(mask);
      break;
    }
  }
#endif
  while (end - p >= 2 && (p[0] == '\r') == (p[1] == '\n') && p[0] != kCtrlZ) ++p;
  // Every LF up to p has its CR; p itself may be the last line's LF.
  const void* last_lf = ::memrchr(begin, '\n', static_cast<size_t>(p - begin) + 1);
  return last_lf == nullptr ? begin : static_cast<const char*>(last_lf) + 1;
}

}  // namespace dosfiles
