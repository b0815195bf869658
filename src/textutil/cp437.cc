/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, with one glyph table
 * serving both directions. Bytes go out through kGlyphs and AppendUtf8; UTF-8 comes in through
 * DecodeUtf8, and FindGlyph searches the table backwards for the byte. The functions for showing
 * text turn control characters into glyphs, while those for file names keep bytes below 128 as
 * they are, so the two kinds cannot stand in for each other.
 */
#include "textutil/cp437.h"

#include <array>

namespace textutil {
namespace {

// What the PC's character generator draws for each byte. Byte 0 draws as a
// blank; 32-126 are ASCII.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    // 0x10
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20-0x7E: ASCII
    0x20,
    0x21,
    0x22,
    0x23,
    0x24,
    0x25,
    0x26,
    0x27,
    0x28,
    0x29,
    0x2A,
    0x2B,
    0x2C,
    0x2D,
    0x2E,
    0x2F,
    0x30,
    0x31,
    0x32,
    0x33,
    0x34,
    0x35,
    0x36,
    0x37,
    0x38,
    0x39,
    0x3A,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    0x45,
    0x46,
    0x47,
    0x48,
    0x49,
    0x4A,
    0x4B,
    0x4C,
    0x4D,
    0x4E,
    0x4F,
    0x50,
    0x51,
    0x52,
    0x53,
    0x54,
    0x55,
    0x56,
    0x57,
    0x58,
    0x59,
    0x5A,
    0x5B,
    0x5C,
    0x5D,
    0x5E,
    0x5F,
    0x60,
    0x61,
    0x62,
    0x63,
    0x64,
    0x65,
    0x66,
    0x67,
    0x68,
    0x69,
    0x6A,
    0x6B,
    0x6C,
    0x6D,
    0x6E,
    0x6F,
    0x70,
    0x71,
    0x72,
    0x73,
    0x74,
    0x75,
    0x76,
    0x77,
    0x78,
    0x79,
    0x7A,
    0x7B,
    0x7C,
    0x7D,
    0x7E,
    0x2302,  // 0x7F: house
    // 0x80
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 0x90
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // 0xA0
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // 0xB0
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // 0xF0
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

// The byte among `first`..255 whose glyph is `code_point`, or -1.
int FindGlyph(char32_t code_point, int first) {
  // The lowest matching byte wins. The blank is in the table twice, at 0 and at 32, so where the
  // search starts matters.
  for (int b = first; b < 256; ++b) {
    if (kGlyphs[b] == code_point) return b;
  }
  return -1;
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

int Cp437FromUnicode(char32_t code_point) {
  // ASCII values, control characters included, stand for themselves and are not looked up: 0x0A
  // gives 10, not the byte of some glyph.
  if (code_point < 0x80) return static_cast<int>(code_point);
  // Starting at 1 also finds the symbols drawn for control bytes: U+263A gives 1, and U+2302 gives
  // 127.
  return FindGlyph(code_point, 1);
}

int Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and above only values past U+10FFFF,
  // so these get 0, as continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one strictly well-formed UTF-8 sequence at *pos and advances past
// it; returns -1 (leaving *pos anywhere) for anything malformed: stray or
// missing continuation bytes, overlong forms, surrogates, values past U+10FFFF.
long DecodeUtf8(std::string_view text, size_t* pos) {
  // The cast matters where char is signed: a byte such as 0xE2 would be negative and pass for
  // ASCII. The caller must keep *pos below text.size(), as the first byte is read without a test.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(*pos);
  if (lead < 0x80) {
    ++*pos;
    return lead;
  }
  const int extra = Utf8Length(lead) - 1;
  // A byte that starts no character has length 0, which makes extra -1; leaving here also keeps it
  // from indexing the tables below.
  if (extra <= 0) return -1;
  // Masks for the value bits of the lead byte, indexed by the number of continuation bytes. For E2
  // 96 91 the lead gives 2, the next byte makes it 0x96, and the last 0x2591.
  static constexpr uint8_t kLeadBits[] = {0, 0x1F, 0x0F, 0x07};
  char32_t cp = lead & kLeadBits[extra];
  // The last continuation byte lies at *pos + extra, so this must come before the loop reads it.
  if (*pos + extra >= text.size()) return -1;
  for (int i = 1; i <= extra; ++i) {
    uint8_t b = byte(*pos + i);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest value that needs each length. E0 80 AF has the right bit patterns but decodes to
  // 0x2F, below 0x800, and is refused as overlong.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *pos += extra + 1;
  return static_cast<long>(cp);
}

// Undoes DecodeUtf8: 0x2591 becomes E2 96 91. The value is not tested here, so callers must pass a
// valid code point.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437GlyphUtf8(uint8_t byte) {
  std::string out;
  AppendUtf8(kGlyphs[byte], &out);
  return out;
}

std::string VisibleText(std::string_view cp437_text) {
  std::string out;
  out.reserve(cp437_text.size());
  // Without the cast a signed char from 128 on would be a negative index.
  for (char c : cp437_text) AppendUtf8(kGlyphs[static_cast<uint8_t>(c)], &out);
  return out;
}

std::string VisibleHostText(std::string_view utf8_text) {
  std::string out;
  out.reserve(utf8_text.size());
  for (size_t pos = 0; pos < utf8_text.size();) {
    const size_t start = pos;
    const long code_point = DecodeUtf8(utf8_text, &pos);
    if (code_point < 0) {
      // DecodeUtf8 leaves pos undefined on failure, so only the one bad byte is consumed and the
      // next is tried as a new start. E2 followed by "A" shows the glyph of 0xE2, then a plain A.
      pos = start + 1;
      AppendUtf8(kGlyphs[static_cast<uint8_t>(utf8_text[start])], &out);
    } else if (code_point < 0x20 || code_point == 0x7F) {
      // These values are the same in ASCII and code page 437, so they index the table directly:
      // escape, 0x1B, shows as a left arrow.
      AppendUtf8(kGlyphs[code_point], &out);
    } else if (code_point >= 0x80 && code_point < 0xA0) {
      // The table must not be used for these, since its index is a byte and not a code point:
      // entry 0x9B is the cent sign, unrelated to the control U+009B.
      AppendUtf8(U'\uFFFD', &out);
    } else {
      out.append(utf8_text.substr(start, pos - start));
    }
  }
  return out;
}

std::string VisibleNames(std::string_view dos_name, std::string_view host_path) {
  std::string named = VisibleText(dos_name);
  if (!host_path.empty()) named += " (" + VisibleHostText(host_path) + ")";
  return named;
}

std::string NameToUtf8(std::string_view cp437_name) {
  std::string out;
  out.reserve(cp437_name.size());
  for (char c : cp437_name) {
    uint8_t b = static_cast<uint8_t>(c);
    // Every glyph from 128 on is distinct and not ASCII, so NameFromUtf8 gets the same bytes back:
    // 0x82 becomes U+00E9 and returns as 0x82.
    AppendUtf8(b < 0x80 ? b : kGlyphs[b], &out);
  }
  return out;
}

bool NameFromUtf8(std::string_view utf8_name, std::string* cp437_name) {
  cp437_name->clear();
  size_t pos = 0;
  while (pos < utf8_name.size()) {
    long cp = DecodeUtf8(utf8_name, &pos);
    if (cp < 0) return false;
    // In a name, bytes below 128 stand for themselves, so only the letters
    // from 128 on can come from a non-ASCII character.
    int b = cp < 0x80 ? static_cast<int>(cp) : FindGlyph(static_cast<char32_t>(cp), 0x80);
    // U+263A is refused here although Cp437FromUnicode gives 1 for it: in a name it would turn
    // into a control byte.
    if (b < 0) return false;
    cp437_name->push_back(static_cast<char>(b));
  }
  return true;
}

}  // namespace textutil
