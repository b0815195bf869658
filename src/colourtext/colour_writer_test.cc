/*
 * Feeds marked-up texts to the colour writer and reads back the characters, colours and cursor
 * position they leave on a console bound to a fake terminal. Colour and cursor live in the console
 * and carry over from text to text, while an unfinished sequence, bold and blink from ANSI codes
 * end with their text, so several tests write two texts in a row. Tests that loop over a table
 * start the console afresh for each case.
 */
#include "colourtext/colour_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "colourtext/ansi_interpreter.h"
#include "console/console.h"
#include "fake_terminal.h"

namespace colourtext {
namespace {

using textutil::String255;

using testing_support::BackgroundAt;
using testing_support::BlinkAt;
using testing_support::FakeTerminal;
using testing_support::ForegroundAt;
using testing_support::ScreenRow;
using testing_support::ScreenText;

class ColourWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ConsoleInit(&terminal_);
    // ConsoleInit does not reach this memory, so without the reset a saved cursor or last ANSI
    // colour would leak from one test into the next.
    ScreenAnsiMemory() = {};
  }
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(console::ConsoleColumn(), column);
    EXPECT_EQ(console::ConsoleRow(), row);
  }
  FakeTerminal terminal_;
};

constexpr char kEsc = '\x1b';

// Code b sets colour 20, or 0x14: a bit above the low four turns blink on, and 20 mod 16 leaves
// foreground 4.
TEST_F(ColourWriterTest, ForegroundCodesSetTheirColoursAndBlink) {
  struct Case {
    char code;
    int foreground;
    bool blink;
  };
  const Case cases[] = {
      {'1', 1, false},  {'5', 5, false},  {'9', 9, false},  {'0', 10, false}, {'!', 11, false},
      {'@', 12, false}, {'#', 13, false}, {'$', 14, false}, {'%', 15, false}, {'b', 4, true},
  };
  for (const Case& c : cases) {
    console::ConsoleInit(&terminal_);
    WriteColour(String255(std::string("`") + c.code + "x"));
    EXPECT_EQ(ScreenText(1, 1, 2), "x ") << c.code;
    EXPECT_EQ(ForegroundAt(1, 1), c.foreground) << c.code;
    EXPECT_EQ(BlinkAt(1, 1), c.blink) << c.code;
    EXPECT_EQ(BackgroundAt(1, 1), 0) << c.code;
  }
}

// The byte after an accent is taken as its code whatever it is, so ESC, form feed and tab lose
// their own effect there: the tab must leave the cursor in column 1. A refused digit, as in r9, is
// used up too.
TEST_F(ColourWriterTest, CodesThatMeanNothingWriteNothing) {
  const std::string texts[] = {"`", "``", "`z", "`B", "`r", "`r9", "`\x1b", "`\x0c", "`\t"};
  for (const std::string& text : texts) {
    console::ConsoleInit(&terminal_);
    WriteColour(String255(text));
    EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << "[" << text << "]";
    ExpectCursor(1, 1);
    EXPECT_EQ(console::ConsoleAttribute(), 0x07) << "[" << text << "]";
  }
}

TEST_F(ColourWriterTest, OkInWhiteAndColourLastsIntoTheNextText) {
  WriteColour("`%Ok!");
  EXPECT_EQ(ScreenText(1, 1, 4), "Ok! ");
  EXPECT_EQ(ForegroundAt(1, 1), 15);

  console::ConsoleInit(&terminal_);
  // The visible characters fill columns 1 to 23, so the next text starts at 24, in the white that
  // the closing code left behind.
  WriteColour("  `0Current Directory is `%");
  EXPECT_EQ(ScreenText(1, 1, 23), "  Current Directory is ");
  EXPECT_EQ(ForegroundAt(3, 1), 10);
  WriteColour("C:");
  EXPECT_EQ(ScreenText(24, 1, 2), "C:");
  EXPECT_EQ(ForegroundAt(24, 1), 15);
}

TEST_F(ColourWriterTest, BlinkOfRedEndsWithTheNextForegroundCode) {
  WriteColour("`bR`2G");
  EXPECT_TRUE(BlinkAt(1, 1));
  EXPECT_EQ(ForegroundAt(1, 1), 4);
  EXPECT_FALSE(BlinkAt(2, 1));
  EXPECT_EQ(ForegroundAt(2, 1), 2);
}

TEST_F(ColourWriterTest, BackgroundCodes) {
  WriteColour("`r4`%A`r8B`r9C`r");
  EXPECT_EQ(ScreenText(1, 1, 4), "ABC ");
  EXPECT_EQ(BackgroundAt(1, 1), 4);
  EXPECT_EQ(ForegroundAt(1, 1), 15);
  EXPECT_EQ(BackgroundAt(2, 1), 0);  // 8 is black, as 0 is
  EXPECT_EQ(BackgroundAt(3, 1), 0);  // 9 changes nothing
  EXPECT_EQ(ForegroundAt(3, 1), 15);
}

TEST_F(ColourWriterTest, ClearScreenCodeLeavesCursorOnRowThree) {
  WriteColour("`r1junk`%");
  // Background 0 has to come before the clear, which blanks in the current attribute. The clear
  // goes to row 1 and two line ends then reach row 3.
  WriteColour("`r0`c");
  for (int row = 1; row <= console::kRows; ++row) {
    ASSERT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
    ASSERT_EQ(BackgroundAt(40, row), 0) << row;
  }
  ExpectCursor(1, 3);
  WriteColour("`C");  // capital C clears too
  ExpectCursor(1, 3);
}

TEST_F(ColourWriterTest, FormFeedClearsWithoutLineEnds) {
  // The literal is split because d is a hex digit and would be read as part of the escape before
  // it.
  WriteColour(
      "abc\x0c"
      "d");
  EXPECT_EQ(ScreenText(1, 1, 4), "d   ");
  ExpectCursor(2, 1);
}

TEST_F(ColourWriterTest, TabStopsAreMultiplesOfEight) {
  struct Case {
    int start_column;
    int end_column;
    int end_row;
  };
  // From column 80 the tab writes one blank, wraps, and writes seven more to reach column 8 of row
  // 2: 8 blanks, or 80 + 8 - 80 in the formula below. Column 8 is already a stop, yet the tab
  // moves on to 16.
  const Case cases[] = {{1, 8, 1}, {8, 16, 1}, {79, 80, 1}, {80, 8, 2}, {72, 80, 1}};
  for (const Case& c : cases) {
    console::ConsoleInit(&terminal_);
    for (int row = 1; row <= 2; ++row) {
      console::ConsoleGoto(1, row);
      console::ConsoleWrite(std::string(80, '.'));
    }
    console::ConsoleGoto(c.start_column, 1);
    WriteColour("\t");
    EXPECT_EQ(console::ConsoleColumn(), c.end_column) << c.start_column;
    EXPECT_EQ(console::ConsoleRow(), c.end_row) << c.start_column;
    int blanks = 0;
    for (int row = 1; row <= 2; ++row) {
      for (char ch : ScreenRow(row)) blanks += ch == ' ';
    }
    int expected = (c.end_row - 1) * 80 + c.end_column - c.start_column;
    EXPECT_EQ(blanks, expected) << c.start_column;
  }
}

TEST_F(ColourWriterTest, EscapeNotFollowedByBracketShowsItself) {
  WriteColour(String255(std::string{kEsc} + "xab"));
  EXPECT_EQ(ScreenText(1, 1, 4),
            "\x1b"
            "ab ");
  // An ESC inside a sequence keeps the collection but must be followed by "[".
  console::ConsoleInit(&terminal_);
  // At q the collected "[3" is thrown away, the ESC is shown and q is dropped; Z then prints as
  // plain text.
  WriteColour(String255(std::string{kEsc} + "[3" + kEsc + "qZ"));
  EXPECT_EQ(ScreenText(1, 1, 3), "\x1bZ ");
  WriteColour("W");  // nothing is being collected
  EXPECT_EQ(ScreenText(1, 1, 4), "\x1bZW ");
}

TEST_F(ColourWriterTest, SequencesRunThroughTheInterpreter) {
  WriteColour(String255("junk" + std::string{kEsc} + "[2J"));
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  ExpectCursor(1, 1);
  WriteColour(String255(std::string{kEsc} + "[31mR"));
  EXPECT_EQ(ForegroundAt(1, 1), 4);
}

TEST_F(ColourWriterTest, CarriageReturnEndsCollectionAndIsSwallowed) {
  console::ConsoleGoto(5, 3);
  // The carriage return never reaches the console, so the column stays 5 and the line feed alone
  // moves down to row 4.
  WriteColour(String255(std::string{kEsc} + "[5\r\nword"));
  EXPECT_EQ(ScreenText(5, 4, 4), "word");
  EXPECT_EQ(ScreenRow(3), std::string(80, ' '));
}

TEST_F(ColourWriterTest, UnknownFinalCharactersAreSwallowedUntilATerminator) {
  // Small h is no terminator, so collecting runs on and the H of Hello ends the sequence. The six
  // blanks show the cursor moved to column 7.
  WriteColour(String255(std::string{kEsc} + "[?7hHello"));
  EXPECT_EQ(ScreenRow(1), std::string(6, ' ') + "ello" + std::string(70, ' '));
}

TEST_F(ColourWriterTest, ControlsInsideASequenceActAtOnce) {
  WriteColour(String255("junk" + std::string{kEsc} + "[1\x0cmX"));
  EXPECT_EQ(ScreenText(1, 1, 2), "X ");
  EXPECT_EQ(ForegroundAt(1, 1), 8);  // bright form of the last ANSI colour, black
  console::ConsoleInit(&terminal_);
  // The accent code and the tab act without joining the sequence, which is collected as "[31m".
  // Red 4, not 12, shows that bold from the earlier text is gone.
  WriteColour(String255(std::string{kEsc} + "[`%\t31mX"));
  EXPECT_EQ(console::ConsoleColumn(), 9);
  EXPECT_EQ(ForegroundAt(8, 1), 4);
}

TEST_F(ColourWriterTest, AnUnfinishedSequenceIsLostAtTheEndOfItsText) {
  WriteColour(String255(std::string{kEsc} + "[3"));
  EXPECT_EQ(ScreenText(1, 1, 1), " ");
  WriteColour("1mX");
  EXPECT_EQ(ScreenText(1, 1, 4), "1mX ");
  EXPECT_EQ(ForegroundAt(1, 1), 7);
}

TEST_F(ColourWriterTest, BoldLastsOnlyToTheEndOfItsText) {
  // Bold adds 8: red 4 becomes 12, and green 2 becomes 10 without asking for bold again.
  WriteColour(String255(std::string{kEsc} + "[1;31mA" + kEsc + "[32mB"));
  EXPECT_EQ(ForegroundAt(1, 1), 12);
  EXPECT_EQ(ForegroundAt(2, 1), 10);
  WriteColour(String255(std::string{kEsc} + "[32mC"));
  EXPECT_EQ(ForegroundAt(3, 1), 2);
}

TEST_F(ColourWriterTest, WriteColourLineEndsTheLine) {
  console::ConsoleGoto(10, 4);
  WriteColourLine("`2hi");
  EXPECT_EQ(ScreenText(10, 4, 2), "hi");
  ExpectCursor(1, 5);
  WriteColourLine("");
  ExpectCursor(1, 6);
}

// Any bytes at all: the cursor stays on the screen, and the sanitizers see
// every read and write.
TEST_F(ColourWriterTest, RandomTextsKeepTheCursorOnTheScreen) {
  // The fixed seed makes a failing round repeatable. The console is not reset between rounds, so
  // cursor, colours and ANSI memory carry over from text to text.
  std::mt19937 random(20240611);
  const std::string interesting = "`rcC[;0123456789ABCDHJKfkmsu\x1b\x0c\t\r\n\x0e\x08 ";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t length = random() % 300;
    for (size_t i = 0; i < length; ++i) {
      text += (random() % 2) ? interesting[random() % interesting.size()]
                             : static_cast<char>(random() % 256);
    }
    WriteColour(String255(text));
    ASSERT_GE(console::ConsoleColumn(), 1);
    ASSERT_LE(console::ConsoleColumn(), console::kColumns);
    ASSERT_GE(console::ConsoleRow(), 1);
    ASSERT_LE(console::ConsoleRow(), console::kRows);
  }
}

}  // namespace
}  // namespace colourtext
