/*
 * Drives the console through its public calls and checks the cells, attributes, cursor and key
 * results against a fake terminal that supplies scripted keys and counts bells and presents. Calls
 * that end the program are run through ExpectEnd, which hands back the exit code, style and
 * failure for checking. The screen stays readable after such an end, so the tests can also check
 * the last message written.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_terminal.h"
#include "program_end.h"
#include "runtime/program_end.h"

namespace console {
namespace {

using namespace testing_support;

class ConsoleTest : public ::testing::Test {
 protected:
  // The console keeps only a pointer, so each test binds its own terminal; the same call resets
  // the screen, colours, owed scan code and pending break.
  void SetUp() override { ConsoleInit(&terminal_); }

  // Runs `body`, which must end the program, and returns how it ended.
  template <typename F>
  runtime::ProgramEnd ExpectEnd(F body) {
    if (auto end = EndOf(body)) return *end;
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  FakeTerminal terminal_;
};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheCursorHome) {
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(80, 25), 0x07);
  EXPECT_EQ(ConsoleAttribute(), 0x07);
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 1);
}

TEST_F(ConsoleTest, WriteWrapsFromColumn80ToTheNextRow) {
  ConsoleGoto(79, 3);
  ConsoleWrite("abc");
  EXPECT_EQ(ScreenText(79, 3, 2), "ab");
  EXPECT_EQ(ScreenText(1, 4, 1), "c");
  EXPECT_EQ(ConsoleColumn(), 2);
  EXPECT_EQ(ConsoleRow(), 4);
}

TEST_F(ConsoleTest, GoingDownFromRow25ScrollsWithBlanksInTheCurrentAttribute) {
  ConsoleWrite("top");
  ConsoleGoto(1, 2);
  ConsoleWrite("second");
  // The colours are set before the scroll because the new bottom row is blanked in the current
  // attribute: background 1 and foreground 0Eh make 1Eh.
  ConsoleSetColour(0x0E);
  ConsoleSetBackground(1);
  ConsoleGoto(80, 25);
  ConsoleWrite("X");  // the last cell: writing it moves the cursor down
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 25);
  EXPECT_EQ(ScreenText(1, 1, 6), "second");
  EXPECT_EQ(ScreenText(80, 24, 1), "X");
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(1, 25), 0x1E);

  ConsoleWrite("\n");
  EXPECT_EQ(ScreenText(80, 23, 1), "X");
  EXPECT_EQ(ConsoleRow(), 25);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorOnly) {
  // Backspace only steps back to column 2; it is the c stored there that replaces b.
  ConsoleWrite("ab\bc");
  EXPECT_EQ(ScreenText(1, 1, 3), "ac ");
  ConsoleWrite("\r\b");  // backspace in column 1 stays there
  EXPECT_EQ(ConsoleColumn(), 1);
  ConsoleWrite("\n");
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 2);
  ConsoleGoto(5, 2);
  ConsoleWrite("\a");
  EXPECT_EQ(terminal_.bells(), 1);
  EXPECT_EQ(ConsoleColumn(), 5);
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
  ConsoleNewLine();
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 3);
}

TEST_F(ConsoleTest, OtherControlBytesAreStoredAsGlyphs) {
  // The length is given because the zero byte would otherwise end the string after two characters.
  ConsoleWrite(std::string("\x01\x1A\x00\x1B", 4));
  EXPECT_EQ(ScreenText(1, 1, 4), std::string("\x01\x1A\x00\x1B", 4));
}

TEST_F(ConsoleTest, ClearAndClearEolUseTheCurrentAttribute) {
  ConsoleWrite("0123456789");
  ConsoleSetBackground(4);
  ConsoleGoto(4, 1);
  // From column 4 this blanks 80 - 4 + 1 = 77 cells and leaves columns 1 to 3 in 07h.
  ConsoleClearEol();
  EXPECT_EQ(ScreenText(1, 1, 4), "012 ");
  EXPECT_EQ(AttributeAt(3, 1), 0x07);
  EXPECT_EQ(AttributeAt(4, 1), 0x47);
  EXPECT_EQ(AttributeAt(80, 1), 0x47);
  EXPECT_EQ(ConsoleColumn(), 4);

  ConsoleGoto(80, 2);
  ConsoleClearEol();  // only the last cell
  EXPECT_EQ(AttributeAt(79, 2), 0x07);
  EXPECT_EQ(AttributeAt(80, 2), 0x47);

  ConsoleGoto(30, 20);
  ConsoleClear();
  EXPECT_EQ(AttributeAt(1, 1), 0x47);
  EXPECT_EQ(AttributeAt(80, 25), 0x47);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 1);
}

TEST_F(ConsoleTest, GotoOutsideTheScreenIsIgnored) {
  ConsoleGoto(10, 5);
  // The column 256 + 3 would pass as 3 if it were cut to a byte, so this entry checks that the
  // whole int is compared.
  const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {0, 0}, {256 + 3, 2}};
  for (const auto& at : outside) {
    ConsoleGoto(at[0], at[1]);
    EXPECT_EQ(ConsoleColumn(), 10) << at[0] << "," << at[1];
    EXPECT_EQ(ConsoleRow(), 5) << at[0] << "," << at[1];
  }
  ConsoleGoto(80, 25);
  EXPECT_EQ(ConsoleColumn(), 80);
  EXPECT_EQ(ConsoleRow(), 25);
}

TEST_F(ConsoleTest, ColourRules) {
  const struct {
    int colour;
    uint8_t before, after;
  } cases[] = {
      {0x0E, 0x17, 0x1E},                      // foreground only, background kept
      {0x00, 0x9F, 0x10},                      // blink off
      {0x0F, 0x40, 0x4F}, {0x1E, 0x20, 0xAE},  // any of bits 4-7: foreground mod 16 and blink
      {0x10, 0x07, 0x80}, {0x8C, 0x37, 0xBC}, {0xFF, 0x00, 0x8F}, {0x80 + 0x0A, 0x60, 0xEA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.colour << " over " << int(c.before));
    ConsoleInit(&terminal_);
    ConsoleSetBackground(c.before >> 4);
    // The background bits are masked out because any of bits 4-7 would turn blink on. For 9Fh, the
    // line above sets background 9 mod 8 = 1, then 8Fh adds blink and foreground 15.
    ConsoleSetColour(c.before & 0x8F);
    ASSERT_EQ(ConsoleAttribute(), c.before);
    ConsoleSetColour(c.colour);
    EXPECT_EQ(ConsoleAttribute(), c.after);
    ConsoleWrite("x");
    EXPECT_EQ(AttributeAt(1, 1), c.after);
  }
}

TEST_F(ConsoleTest, BackgroundIsTakenMod8AndKeepsForegroundAndBlink) {
  ConsoleSetColour(0x1C);  // blink, light red
  ConsoleSetBackground(9);
  EXPECT_EQ(ConsoleAttribute(), 0x9C);
  ConsoleSetBackground(7);
  EXPECT_EQ(ConsoleAttribute(), 0xFC);
}

TEST_F(ConsoleTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
  // Four keys take six reads: Up and F1 each leave a scan code, which the next call returns before
  // it asks the terminal for a key.
  terminal_.PressKeys({kUp, Key('a'), kF1, kEnter});
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), 72);
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), 59);
  EXPECT_EQ(ConsoleReadKey(), 13);
}

TEST_F(ConsoleTest, KeyWaitShowsTheScreenAndAResizeShowsItAgain) {
  // Each pass of the wait presents the screen before reading, so the resize costs one present and
  // q a second.
  terminal_.PressKeys({{KeyEvent::kResize, 0}, Key('q')});
  EXPECT_EQ(ConsoleReadKey(), 'q');
  EXPECT_EQ(terminal_.presents(), 2);
}

TEST_F(ConsoleTest, BreakAtAKeyWaitWritesCaretCAndEndsWith255) {
  ConsoleGoto(1, 4);
  ConsoleWrite("Choice: ");
  // The i and q queued behind the break must be thrown away; the count of keys left checks this.
  terminal_.PressKeys({kBreak, Key('i'), Key('q')});
  runtime::ProgramEnd end = ExpectEnd([] { ConsoleReadKey(); });
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(end.style, runtime::EndStyle::kLeaveVisible);
  EXPECT_EQ(ScreenText(1, 4, 10), "Choice: ^C");
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 5);
  EXPECT_EQ(terminal_.KeysLeft(), 0u);  // type-ahead discarded
}

TEST_F(ConsoleTest, BreakDuringOutputStopsBeforeTheNextWrite) {
  ConsoleWrite("one");
  ConsoleRequestBreak();
  // ConsoleWrite acts on the break before it stores anything, so ^C directly follows "one" and
  // "two" never appears.
  runtime::ProgramEnd end = ExpectEnd([] { ConsoleWrite("two"); });
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(ScreenText(1, 1, 6), "one^C ");
}

TEST_F(ConsoleTest, BreakWhileAScanCodeIsOwedDropsIt) {
  terminal_.PressKeys({kDown});
  EXPECT_EQ(ConsoleReadKey(), 0);
  // The break is checked before the owed scan code, so this call ends the program instead of
  // returning the code.
  ConsoleRequestBreak();
  EXPECT_EQ(ExpectEnd([] { ConsoleReadKey(); }).exit_code, 255);
}

TEST_F(ConsoleTest, TheRunTimeErrorStopEndsWithItsNumberAndCarriesTheFailure) {
  runtime::Failure failure = runtime::HostFailure(5, 0);
  failure.action = "write";
  runtime::ProgramEnd end = ExpectEnd([&] { StopWith(failure); });
  EXPECT_EQ(end.exit_code, 5);
  EXPECT_EQ(end.style, runtime::EndStyle::kLeaveVisible);
  EXPECT_EQ(end.failure.action, "write");
  // Text starting in row 1 shows that no explanation line came first. The comparison stops before
  // the address, which changes with the line of the call.
  EXPECT_EQ(ScreenText(1, 1, 18), "Runtime error 005 ");
  // A console write afterwards is only a write.
  ConsoleWrite("more");
  EXPECT_EQ(ScreenText(1, 2, 4), "more");
}

// The cursor is drawn as the first scan line of its shape says: bit 5 hides
// it, a start in the cell's lower half is an underline, anything else a block.
TEST_F(ConsoleTest, TheCursorShapesFirstLineDecidesTheStyle) {
  struct {
    uint8_t first;
    CursorStyle style;
  } const cases[] = {
      {0x20, CursorStyle::kHidden}, {0x2E, CursorStyle::kHidden}, {14, CursorStyle::kUnderline},
      {8, CursorStyle::kUnderline}, {1, CursorStyle::kBlock},     {0, CursorStyle::kBlock},
      {7, CursorStyle::kBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first));
    // Half of height 16 is 8, so starts 8 and 7 fall on either side of the border. 2Eh lies beyond
    // it too, but is hidden because bit 5 is tested first.
    ConsoleSetCursorShape(c.first, 16);
    EXPECT_EQ(ConsoleCursorStyle(), c.style);
  }
}

}  // namespace
}  // namespace console
