/*
 * Checks the String255 helpers through tables of inputs and expected texts, with attention to the
 * edges: empty text, negative lengths, a lone accent and the 255-character limit. Upper-casing is
 * checked for each of the 256 byte values. The comparison of names is checked on texts longer than
 * a String255, which must not be cut.
 */
#include "textutil/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace textutil {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(TrimSpacesTest, CutsBlanksOnlyAtBothEnds) {
  const TextCase cases[] = {
      {"  C:\\LORD\\  ", "C:\\LORD\\"},
      {"     ", ""},
      {"", ""},
      {"A  B", "A  B"},
      {"\tC:", "\tC:"},  // a tab is no blank
      {" x\t ", "x\t"},
      {"x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimSpaces(String255(c.input)).str(), c.expected) << "input [" << c.input << "]";
  }
}

TEST(PadRightTest, LengthensOnlyBelowTheTarget) {
  struct Case {
    std::string input;
    int32_t n;
    std::string expected;
  };
  // The target is compared as a signed number: INT32_MIN read as unsigned would be a huge length
  // and pad "AB" to the maximum.
  const Case cases[] = {
      {"C:", 5, "C:   "}, {"ABCDEF", 5, "ABCDEF"}, {"AB", 0, "AB"}, {"AB", -1, "AB"}, {"", 1, " "},
      {"", 0, ""},        {"AB", INT32_MIN, "AB"},
  };
  for (const auto& c : cases) {
    String255 s(c.input);
    PadRight(s, c.n);
    EXPECT_EQ(s.str(), c.expected) << "input [" << c.input << "] to " << c.n;
  }
}

TEST(PadRightTest, NeverGrowsPastTheMaximum) {
  // 255 is reached exactly; the larger targets must stop there too instead of looping on.
  for (int32_t n : {255, 256, 1000, INT32_MAX}) {
    String255 s("x");
    PadRight(s, n);
    EXPECT_EQ(s.size(), 255u) << n;
  }
}

TEST(StripMarkupTest, RemovesEveryAccentWithTheCharacterAfterIt) {
  // In "``x" the second accent is the code character of the first, so both go and "x" stays. In
  // "`r0`c`%Ok" three pairs go, leaving "0Ok". The literal with the escape byte is split because
  // "b" is a hex digit.
  const TextCase cases[] = {
      {"  `2That path is.", "  That path is."},
      {"ab`", "ab"},
      {"``x", "x"},
      {"`", ""},
      {"", ""},
      {"plain text", "plain text"},
      {"`r0`c`%Ok", "0Ok"},  // a background code is not special here
      {std::string("a`\x1b"
                   "b",
                   4),
       "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripMarkup(String255(c.input)).str(), c.expected) << "input [" << c.input << "]";
  }
}

TEST(UpperTextTest, ChangesOnlyAsciiLowerCaseLetters) {
  EXPECT_EQ(UpperText("c:\\lord\\3rdparty.dat").str(), "C:\\LORD\\3RDPARTY.DAT");
  // @ and [ enclose A-Z, and ` and { enclose a-z, so a range that is off by one shows here.
  std::string others = "09`{@[~ \x81\x82\xa4\xe1";
  EXPECT_EQ(UpperText(String255(others)).str(), others);
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
    EXPECT_EQ(UpperChar(static_cast<char>(c)), expected) << c;
  }
}

// Host names may be longer than a String255 holds: they are compared whole.
TEST(UpperTextTest, NamesOfAnyLengthAreComparedAsDosComparesThem) {
  const std::string long_name = std::string(300, 'a') + "x";
  EXPECT_EQ(UpperString(long_name), std::string(300, 'A') + "X");
  EXPECT_TRUE(EqualIgnoringCase("Zembrel.exe", "ZEMBREL.EXE"));
  EXPECT_TRUE(EqualIgnoringCase("\x81.bat", "\x81.BAT"));  // only a-z have a case
  // In code page 437 these are ü and Ü, yet they count as different.
  EXPECT_FALSE(EqualIgnoringCase("\x81", "\x9a"));
  EXPECT_FALSE(EqualIgnoringCase("ZEMBREL.EX", "ZEMBREL.EXE"));
  // The texts differ at index 300, beyond what a String255 keeps, so a comparison of cut copies
  // would wrongly find them equal.
  EXPECT_FALSE(EqualIgnoringCase(long_name, std::string(300, 'A') + "Y"));
}

TEST(String255Test, StoringALongerValueKeepsTheFirst255Characters) {
  std::string long_text(300, 'a');
  // Index 254 holds the 255th character, the last one kept; finding the Z there shows that the cut
  // is not one too early.
  long_text[254] = 'Z';
  String255 s(long_text);
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s[254], 'Z');
  s.Append("more");
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(UpperText(String255(long_text)).size(), 255u);
}

}  // namespace
}  // namespace textutil
