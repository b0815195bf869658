/*
 * Checks what ANSI sequences leave on a fake terminal: colours, cursor and cleared cells. Some
 * tests write whole texts through WriteColour, others hand bare sequences to an interpreter of
 * their own. Both work over ScreenAnsiMemory(), so what one text leaves is seen by the next, and
 * the table tests must reset console and memory before each case.
 */
#include "colourtext/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "colourtext/colour_writer.h"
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

class AnsiInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ConsoleInit(&terminal_);
    ResetColourTextState();
  }
  // The screen's memory and a fresh interpreter over it, as at program start.
  void ResetColourTextState() {
    // The memory is assigned in place, so references to it stay valid. The new interpreter then
    // starts with blink and bright off.
    ScreenAnsiMemory() = {};
    ansi_.emplace(ScreenAnsiMemory());
  }
  // Calls made through here share one interpreter until the next reset, unlike WriteColour, where
  // every text begins without blink and bright.
  void RunAnsiSequence(const String255& sequence) { ansi_->RunAnsiSequence(sequence); }
  void ApplyAnsiAttribute(int16_t n) { ansi_->ApplyAnsiAttribute(n); }
  static const AnsiMemory& CurrentAnsiState() { return ScreenAnsiMemory(); }
  FakeTerminal terminal_;
  std::optional<AnsiInterpreter> ansi_;
};

// A text made of bare sequences (as collected, without their ESC) and then
// the probe character "X".
std::string Sequences(const std::vector<std::string>& bare) {
  // The probe comes last, so its cell shows the colours that all the sequences together left.
  std::string text;
  for (const std::string& s : bare) text += "\x1b" + s;
  return text + "X";
}

// Each case: markup and sequences written, and the colours they leave.
struct AttributeCase {
  std::string prefix;  // markup written first, in the same text
  std::vector<std::string> sequences;
  int foreground;
  int background;
  bool blink;
};
// The order inside a list matters: "[1;31m" gives bright red 12, but "[31;1m" keeps 4 and only a
// later "[32m" in the same text comes out bright, as 10. With 0, 1 and 5 together the blink is
// lost. "[m", "[J" and "[7m" change no attribute and so brighten the last foreground.
const AttributeCase kAttributeCases[] = {
    {"", {"[0m"}, 7, 0, false},
    {"`r3`%", {"[0m"}, 7, 0, false},
    {"`r3", {"[0;1m"}, 15, 0, false},
    {"", {"[0;5m"}, 7, 0, true},
    {"", {"[0;1;5m"}, 15, 0, false},
    {"`r3", {"[0;31m"}, 4, 0, false},
    {"", {"[0;44m"}, 7, 1, false},
    {"", {"[0;31;44m"}, 4, 1, false},
    {"", {"[1;31m"}, 12, 0, false},
    {"", {"[31;1m"}, 4, 0, false},
    {"", {"[31;1m", "[32m"}, 10, 0, false},
    {"", {"[5;31m"}, 4, 0, true},
    {"`3", {"[5m"}, 3, 0, false},
    {"", {"[1m"}, 8, 0, false},
    {"`4", {"[1m"}, 8, 0, false},  // markup does not change the last ANSI colour
    {"", {"[31m", "[m"}, 12, 0, false},
    {"", {"[31m", "[J"}, 12, 0, false},
    {"", {"[31m", "[7m"}, 12, 0, false},
    {"`3", {"[44m"}, 3, 1, false},
    {"`r2`3", {"[100m"}, 7, 0, false},  // 10 and 0: a reset
    {"", {"[1,32m"}, 10, 0, false},     // any non-digit separates
    {"", {"[1;;  34m"}, 9, 0, false},
    {"", {"[33;41;1m"}, 6, 4, false},
    {"", {"[0;32;1m"}, 2, 0, false},
};

TEST_F(AnsiInterpreterTest, AttributeListsMapOntoConsoleColours) {
  for (const AttributeCase& c : kAttributeCases) {
    // Puts the cursor back in the corner and clears the colours of the case before, so that the
    // probe lands at column 1, row 1.
    console::ConsoleInit(&terminal_);
    ResetColourTextState();
    WriteColour(String255(c.prefix + Sequences(c.sequences)));
    std::string name = c.prefix + (c.sequences.empty() ? "" : c.sequences.back());
    // The blank after the X shows that no sequence was written out as text. If the probe were
    // elsewhere, the colours read below would belong to another cell, so the test stops here.
    ASSERT_EQ(ScreenText(1, 1, 2), "X ") << name;
    EXPECT_EQ(ForegroundAt(1, 1), c.foreground) << name;
    EXPECT_EQ(BackgroundAt(1, 1), c.background) << name;
    EXPECT_EQ(BlinkAt(1, 1), c.blink) << name;
  }
}

TEST_F(AnsiInterpreterTest, ResetSetsLastForegroundToWhite) {
  WriteColour(String255(Sequences({"[31m", "[0m"})));
  EXPECT_EQ(CurrentAnsiState().last_foreground, 7);
  // "[m" is no reset: it takes the bright form of the last foreground, and 7 gives 15. The first
  // text's X is in column 1, so this one is in column 2.
  WriteColour(String255(Sequences({"[m"})));
  EXPECT_EQ(ForegroundAt(2, 1), 15);
}

TEST_F(AnsiInterpreterTest, LastForegroundOutlivesItsText) {
  WriteColour(String255(Sequences({"[36m"})));
  WriteColour(String255(Sequences({"[1m"})));
  // The first text leaves ANSI colour 6, and the second text's bold turns it into bright colour
  // 11.
  EXPECT_EQ(ForegroundAt(2, 1), 11);
}

TEST_F(AnsiInterpreterTest, ParameterTwoClearsTheScreenKeepingColours) {
  for (const char* seq : {"[2J", "[2m"}) {
    console::ConsoleInit(&terminal_);
    // The markup sets background 1 and foreground 3, which is the attribute 0x13 expected at the
    // end.
    WriteColour("`r1`3junk");
    console::ConsoleGoto(30, 12);
    // No probe follows, so the whole first row must be blank.
    WriteColour(String255(std::string("\x1b") + seq));
    EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << seq;
    // Cleared cells take the current background, not black.
    EXPECT_EQ(BackgroundAt(1, 1), 1) << seq;
    EXPECT_EQ(console::ConsoleColumn(), 1) << seq;
    EXPECT_EQ(console::ConsoleRow(), 1) << seq;
    EXPECT_EQ(console::ConsoleAttribute(), 0x13) << seq;
  }
}

// Each case: the cursor's place, a move, and where the cursor ends.
struct MoveCase {
  int column, row;
  std::string sequence;
  int expected_column, expected_row;
};
// A move past the edge leaves the cursor alone: 3 up from row 4 reaches row 1, from row 2 it does
// nothing. Moves use their first number only, at most two digits of it, so "[12;3C" and "[123C"
// both go from column 10 to 22. The last case restores before any save, when the saved place is 0,
// 0, and must not move the cursor.
const MoveCase kMoveCases[] = {
    {10, 2, "[3A", 10, 2},      {10, 4, "[3A", 10, 1},   {10, 4, "[A", 10, 3},
    {10, 20, "[5B", 10, 25},    {10, 21, "[5B", 10, 21}, {10, 25, "[B", 10, 25},
    {10, 5, "[99C", 10, 5},     {10, 5, "[0C", 10, 5},   {79, 5, "[C", 80, 5},
    {80, 5, "[C", 80, 5},       {4, 5, "[3D", 1, 5},     {3, 5, "[3D", 3, 5},
    {10, 5, "[12;3C", 22, 5},   {10, 5, "[123C", 22, 5}, {30, 9, "[H", 1, 1},
    {30, 9, "[5H", 1, 5},       {30, 9, "[5;7H", 7, 5},  {30, 9, "[12;34H", 34, 12},
    {30, 9, "[0;0H", 30, 9},    {30, 9, "[;5H", 5, 1},   {30, 9, "[99;99H", 30, 9},
    {30, 9, "[25;80f", 80, 25}, {30, 9, "[5;H", 1, 5},   {30, 9, "[2;3;4H", 3, 2},
    {30, 9, "[u", 30, 9},
};

TEST_F(AnsiInterpreterTest, CursorMovesStayOnTheScreen) {
  for (const MoveCase& c : kMoveCases) {
    console::ConsoleInit(&terminal_);
    ResetColourTextState();
    // Each case starts from its own place, since many of them expect the cursor not to move.
    console::ConsoleGoto(c.column, c.row);
    RunAnsiSequence(String255(c.sequence));
    EXPECT_EQ(console::ConsoleColumn(), c.expected_column) << c.sequence << " from " << c.column;
    EXPECT_EQ(console::ConsoleRow(), c.expected_row) << c.sequence << " from " << c.row;
  }
}

TEST_F(AnsiInterpreterTest, SaveAndRestoreTheCursor) {
  console::ConsoleGoto(17, 6);
  RunAnsiSequence("[s");
  console::ConsoleGoto(2, 20);
  // The capital goes to the default branch, which writes the text and starts a new line; the saved
  // place must survive that.
  RunAnsiSequence("[S");  // only lower case saves
  RunAnsiSequence("[u");
  EXPECT_EQ(console::ConsoleColumn(), 17);
  EXPECT_EQ(console::ConsoleRow(), 6);
  EXPECT_EQ(CurrentAnsiState().saved_column, 17);
  EXPECT_EQ(CurrentAnsiState().saved_row, 6);
}

TEST_F(AnsiInterpreterTest, ClearToEndOfLineIgnoresParameters) {
  console::ConsoleWrite(std::string(80, '#'));
  // Clearing includes the cursor's own cell, so from column 41 exactly 40 characters stay. The
  // cursor itself does not move.
  console::ConsoleGoto(41, 1);
  RunAnsiSequence("[2K");
  EXPECT_EQ(ScreenRow(1), std::string(40, '#') + std::string(40, ' '));
  EXPECT_EQ(console::ConsoleColumn(), 41);
  console::ConsoleGoto(21, 1);
  RunAnsiSequence("[k");
  EXPECT_EQ(ScreenRow(1), std::string(20, '#') + std::string(60, ' '));
}

TEST_F(AnsiInterpreterTest, OtherTerminatorWritesTheSequenceText) {
  console::ConsoleGoto(5, 2);
  // The byte 0x0E ends the sequence but has no action, so "[7" and the byte itself appear at the
  // cursor. The new line after them puts "ok" at column 1 of row 3.
  WriteColour("\x1b[7\x0eok");
  EXPECT_EQ(ScreenText(5, 2, 3), "[7\x0e");
  EXPECT_EQ(ScreenText(1, 3, 3), "ok ");
}

// Sequences that never come from the writer must still be safe.
TEST_F(AnsiInterpreterTest, AnySequenceTextIsSafe) {
  for (const char* odd : {"", "m", "H", "A", "[", "9", "[9"}) RunAnsiSequence(String255(odd));
  // These are the neighbours of the foreground and background ranges and the extremes of the type;
  // none of them selects an action.
  for (int16_t n : {int16_t{-32768}, int16_t{-1}, int16_t{29}, int16_t{38}, int16_t{48},
                    int16_t{99}, int16_t{32767}}) {
    ApplyAnsiAttribute(n);
  }
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string s;
    size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i) s += "[;0123456789ABCDHJKfkmsu\x0e"[random() % 26];
    // Nothing is reset between rounds, so the cursor, the saved place and the attributes of
    // earlier sequences carry over and are tested in combination.
    RunAnsiSequence(String255(s));
    ASSERT_GE(console::ConsoleColumn(), 1);
    ASSERT_LE(console::ConsoleColumn(), console::kColumns);
    ASSERT_GE(console::ConsoleRow(), 1);
    ASSERT_LE(console::ConsoleRow(), console::kRows);
    // The last foreground indexes the eight-entry bright table, so a value above 7 would read past
    // its end.
    ASSERT_LE(CurrentAnsiState().last_foreground, 7);
  }
}

}  // namespace
}  // namespace colourtext
