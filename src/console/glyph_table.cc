/*
 * Encodes a byte's glyph through the locale's wide-character functions and stores the result, so
 * later lookups skip the conversion.
 */
#include "console/glyph_table.h"

#include <climits>
#include <cwchar>

#include "textutil/cp437.h"

namespace console {

void GlyphTable::Make(uint8_t b) {
  made_[b] = true;
  // Printable ASCII is itself in every character set.
  if (b >= 0x20 && b < 0x7F) {
    bytes_[b][0] = static_cast<char>(b);
    length_[b] = 1;
    blank_[b] = b == ' ';
    return;
  }
  wchar_t glyph = static_cast<wchar_t>(textutil::Cp437Glyph(b));
  // Catches -1 (unprintable in this locale) as well as widths 0 and 2.
  if (wcwidth(glyph) != 1) glyph = L'?';
  char encoded[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(encoded, glyph, &state);
  if (n == static_cast<size_t>(-1) || n > sizeof bytes_[b]) {
    glyph = L'?';
    encoded[0] = '?';
    n = 1;
  }
  for (size_t i = 0; i < n; ++i) bytes_[b][i] = encoded[i];
  length_[b] = static_cast<uint8_t>(n);
  // Tested after both fallbacks, so a byte replaced by '?' does not count as blank.
  blank_[b] = glyph == L' ' || glyph == 0xA0;
}

}  // namespace console
