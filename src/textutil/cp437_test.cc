/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions. Sample entries
 * pin the glyph table and its UTF-8 form, and a sweep then requires the reverse lookup to undo the
 * table for bytes 1 to 255. Whole strings follow: text for display turns control characters into
 * glyphs, while names keep them as they are and must survive a round trip. The cases share no
 * state, so they can run in any order.
 */
#include "textutil/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace textutil {
namespace {

TEST(Cp437Test, GlyphsOfTheTable) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},  {0x01, U'☺'},      {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'},
      {0x0D, U'♪'},  {0x1A, U'→'},      {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
      {0x5C, U'\\'}, {0x7E, U'~'},      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA8, U'¿'},
      {0xB0, U'░'},  {0xB3, U'│'},      {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xDF, U'▀'},
      {0xE1, U'ß'},  {0xE6, U'µ'},      {0xEA, U'Ω'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFB, U'√'},
      {0xFE, U'■'},  {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    // The cast prints the byte as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "byte " << int(c.byte));
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph);
  }
}

TEST(Cp437Test, GlyphsInUtf8) {
  EXPECT_EQ(Cp437GlyphUtf8(0x00), " ");
  EXPECT_EQ(Cp437GlyphUtf8('A'), "A");
  EXPECT_EQ(Cp437GlyphUtf8(0x01), "\u263A");
  EXPECT_EQ(Cp437GlyphUtf8(0x82), "\u00E9");
  EXPECT_EQ(Cp437GlyphUtf8(0xDB), "\u2588");
}

// What a file holds reaches the terminal as the screen shows it: an escape
// sequence planted in a name or a settings line is printed as glyphs.
TEST(Cp437Test, VisibleTextShowsControlCharactersAsGlyphs) {
  // VisibleText takes code page 437 bytes, so 0x82 comes out as é; VisibleHostText takes UTF-8,
  // where é arrives already encoded and stays.
  EXPECT_EQ(VisibleText("C:\\LORD\x1B[2J\x07\x82\x7F"), "C:\\LORD\u2190[2J\u2022\u00E9\u2302");
  EXPECT_EQ(VisibleHostText("/srv/lord\x1B]0;x\x07/\u00E9t\u00E9"),
            "/srv/lord\u2190]0;x\u2022/\u00E9t\u00E9");
  // C2 9B is well-formed UTF-8 for the control character U+009B, which has no glyph here and
  // becomes U+FFFD. The lone FF is not UTF-8 and is shown as the code page's own FF, a no-break
  // space. The literal is split because "31" would otherwise be read as part of the hex escape.
  EXPECT_EQ(VisibleHostText("a\xC2\x9B"
                            "31m b\xFF"),
            "a\uFFFD"
            "31m b\u00A0");
}

TEST(Cp437Test, EveryByteBut0HasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shares the blank with 0x20, so its glyph cannot lead back to it.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte " << b);
    char32_t glyph = Cp437Glyph(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second);
    EXPECT_EQ(Cp437FromUnicode(glyph), b);
  }
}

TEST(Cp437Test, AsciiIncludingControlsMapsToItselfAndTheRestIsRefused) {
  // U+0001 gives 1 here, and so does U+263A in the sweep above: two code points may share one
  // byte.
  for (char32_t cp = 0; cp < 0x80; ++cp) EXPECT_EQ(Cp437FromUnicode(cp), static_cast<int>(cp));
  for (char32_t cp : {U'€', U'日', U'\u00C0', U'\U0001F600', char32_t{0xFFFD}}) {
    EXPECT_EQ(Cp437FromUnicode(cp), -1) << static_cast<unsigned>(cp);
  }
}

TEST(Cp437Test, NamesConvertBothWays) {
  EXPECT_EQ(NameToUtf8("QUOX.BAT"), "QUOX.BAT");
  EXPECT_EQ(NameToUtf8("\x80T\x9A"), "ÇTÜ");
  EXPECT_EQ(NameToUtf8("\x01"), "\x01");  // a control character stays one in a name
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(NameFromUtf8(NameToUtf8(all), &back));
  EXPECT_EQ(back, all);
  // ü becomes 0x81 and ß 0xE1. The expected literal is split because the "e" after \xE1 is a hex
  // digit too.
  ASSERT_TRUE(NameFromUtf8("Gr\u00FC\u00DFe.txt", &back));
  EXPECT_EQ(back,
            "Gr\x81\xE1"
            "e.txt");
}

TEST(Cp437Test, NamesWithoutACp437FormAreRefused) {
  // C0 AF and E0 80 AF are overlong spellings of "/": a decoder that took them would let a path
  // separator into a name.
  const struct {
    const char* name;
    std::string utf8;
  } cases[] = {
      {"no CP 437 letter", "caf\u00C0"}, {"a control glyph is not a name character", "\u263A.txt"},
      {"emoji", "\U0001F600"},           {"stray continuation byte", "a\x80"},
      {"truncated sequence", "a\xC3"},   {"truncated three-byte sequence", "\xE2\x94"},
      {"overlong slash", "\xC0\xAF"},    {"overlong three-byte", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},     {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"invalid lead byte", "\xFF"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(NameFromUtf8(c.utf8, &out)) << c.name;
  }
}

}  // namespace
}  // namespace textutil
