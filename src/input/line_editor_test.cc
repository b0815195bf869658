/*
 * These tests run LineEditor against a recording terminal. Keys are queued first, then EditLine
 * reads them until Enter or Esc, so a queue without an ending key would leave it waiting for more.
 * The terminal keeps a shot of the screen for each key: Before(n) is the screen as key n was about
 * to be read, and an extended key counts once although the editor reads two codes for it. Checks
 * therefore look at three things: the returned text, the shots taken while editing, and the live
 * screen after the field is left.
 */
#include "input/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "fake_terminal.h"
#include "recording_terminal.h"

namespace input {
namespace {

using testing_support::RecordingTerminal;

using textutil::String255;

using console::CursorStyle;
using console::KeyEvent;
using testing_support::BackgroundAt;
using testing_support::ForegroundAt;
using testing_support::kBackspace;
using testing_support::kDel;
using testing_support::kDown;
using testing_support::kEnd;
using testing_support::kEnter;
using testing_support::kEsc;
using testing_support::Key;
using testing_support::kF1;
using testing_support::kHome;
using testing_support::kIns;
using testing_support::kLeft;
using testing_support::kPgDn;
using testing_support::kPgUp;
using testing_support::kRight;
using testing_support::kUp;
using testing_support::Scan;
using testing_support::ScreenRow;
using testing_support::ScreenText;

// Eight characters long, so in a 60-character field 53 blanks follow it: 60 - 8 + 1.
const std::string kLordDir = "C:\\LORD\\";

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ConsoleInit(&terminal_);
    // This colour state is reached through a function and outlives a test, so it is reset lest
    // markup in one test colour the next.
    colourtext::ScreenAnsiMemory() = {};
  }
  // Each call goes to the same editor_, so insert or overwrite mode carries over from one edit to
  // the next within a test.
  String255 EditLine(int16_t column, int16_t row, int16_t limit, int16_t background,
                     uint16_t foreground, String255 initial) {
    return editor_.EditLine(column, row, limit, background, foreground, initial);
  }
  bool InsertMode() const { return editor_.insert_mode(); }
  // An editor as at program start: insert mode.
  void ResetInsertMode() { editor_ = LineEditor(); }
  // The installer's own call: a 60-character field, white on blue, at the
  // cursor, which its prompt leaves in column 14.
  std::string EditLordDir(std::vector<KeyEvent> keys, const std::string& initial = kLordDir) {
    // EditLine is given column 0 and row 0 below, so it starts at this position. With a limit of
    // 60 the field covers columns 14 to 74.
    console::ConsoleGoto(14, 3);
    for (const KeyEvent& k : keys) terminal_.PressKeys({k});
    std::string result = EditLine(0, 0, 60, 1, 15, String255(initial)).str();
    // A key left over would mean that the edit ended too early, and the next edit would read it as
    // its own.
    EXPECT_EQ(terminal_.KeysLeft(), 0u);
    return result;
  }
  // The console holds a pointer to this terminal from SetUp on.
  RecordingTerminal terminal_;
  LineEditor editor_;
};

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The row is filled with '#' first, so that a blank drawn past column 74 would show.
TEST_F(LineEditorTest, InstallerCallShowsTheFieldAndEnterKeepsTheText) {
  console::ConsoleGoto(1, 3);
  console::ConsoleWrite(std::string(80, '#'));
  EXPECT_EQ(EditLordDir({kEnter}), kLordDir);

  const auto& shown = terminal_.Before(0);
  // The field is one cell wider than its limit, leaving room for the cursor after a full text: 8
  // characters and 53 blanks make 61 cells.
  EXPECT_EQ(shown.Text(14, 3, 61), kLordDir + Blanks(53));
  EXPECT_EQ(shown.Text(75, 3, 6), "######");
  // The high four bits hold background 1 and the low four foreground 15, giving 0x1F.
  for (int column = 14; column <= 74; ++column) ASSERT_EQ(shown.AttributeAt(column, 3), 0x1F);
  EXPECT_EQ(shown.cursor_column, 14);
  EXPECT_EQ(shown.cursor_row, 3);
  EXPECT_EQ(shown.cursor_style, CursorStyle::kUnderline);

  // From here on the live screen is checked, as it stands after the final redraw.
  EXPECT_EQ(ScreenText(14, 3, 61), kLordDir + Blanks(53));
  EXPECT_EQ(ScreenText(75, 3, 6), "######");
  for (int column = 14; column <= 74; ++column) {
    ASSERT_EQ(BackgroundAt(column, 3), 0) << column;
    // Leaving the field sets only the background, so text without markup keeps the foreground used
    // while editing.
    ASSERT_EQ(ForegroundAt(column, 3), 15) << column;
  }
  EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kHidden);
  // The final redraw writes all 61 cells from column 14, which leaves the cursor at 75.
  EXPECT_EQ(console::ConsoleColumn(), 75);
  EXPECT_EQ(console::ConsoleRow(), 3);
}

TEST_F(LineEditorTest, FirstTypedKeyReplacesTheTextWithBlanksAfterIt) {
  for (bool insert : {true, false}) {
    console::ConsoleInit(&terminal_);
    // One Ins toggles the mode for good, so an edit of its own is used to reach the wanted mode
    // before the edit under test.
    if (InsertMode() != insert) EditLordDir({kIns, kEnter});
    terminal_.ClearShots();
    // The replacement is padded to the limit: D and 59 blanks are 60 characters. The screen shows
    // one blank more, for the extra cell. In the longer run below, End goes to column 74,
    // Backspace removes the 60th character and x takes its place, leaving 58 blanks between D and
    // x.
    EXPECT_EQ(EditLordDir({Key('D'), kEnter}), std::string("D") + Blanks(59)) << insert;
    EXPECT_EQ(terminal_.Before(1).Text(14, 3, 61), std::string("D") + Blanks(60)) << insert;
    EXPECT_EQ(terminal_.Before(1).cursor_column, 15) << insert;
    // The blanks are text: End goes after them.
    EXPECT_EQ(EditLordDir({Key('D'), kEnd, kBackspace, Key('x'), kEnter}),
              std::string("D") + Blanks(58) + "x");
  }
}

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    bool insert;
    std::vector<KeyEvent> keys;
    std::string result;
  };
  // Any first key, even one that changes nothing, ends the rule that typing replaces the text.
  // Right therefore lets D go in at index 1: insert gives CD:\LORD\, while overwrite puts it over
  // the colon. Likewise Backspace in the first column deletes nothing, yet X is then inserted
  // before C.
  const Case cases[] = {
      {"right then D, insert", true, {kRight, Key('D'), kEnter}, "CD:\\LORD\\"},
      {"right then D, overwrite", false, {kRight, Key('D'), kEnter}, "CD\\LORD\\"},
      {"backspace first spends the rule", true, {kBackspace, Key('X'), kEnter}, "XC:\\LORD\\"},
      {"backspace at the end", true, {kEnd, kBackspace, kEnter}, "C:\\LORD"},
      {"backspace in the middle", true, {kRight, kRight, kBackspace, kEnter}, "C\\LORD\\"},
      {"del under the cursor", true, {kRight, kDel, kEnter}, "C\\LORD\\"},
      {"del at the end", true, {kEnd, kDel, kDel, kEnter}, kLordDir},
      {"do-nothing keys", true, {kUp, kDown, kF1, kLeft, Scan(59), Scan(0), kEnter}, kLordDir},
      {"right stops at the end", true, {kEnd, kRight, kRight, Key('x'), kEnter}, "C:\\LORD\\x"},
      {"page down is end", true, {kPgDn, Key('x'), kEnter}, "C:\\LORD\\x"},
      {"page up is home", true, {kEnd, kPgUp, Key('x'), kEnter}, "xC:\\LORD\\"},
      {"home", false, {kEnd, kHome, Key('x'), kEnter}, "x:\\LORD\\"},
      {"left", true, {kEnd, kLeft, Key('x'), kEnter}, "C:\\LORDx\\"},
      {"overwrite appends at the end", false, {kEnd, Key('x'), Key('y'), kEnter}, "C:\\LORD\\xy"},
      {"esc after editing", true, {kEnd, Key('x'), kBackspace, kBackspace, kEsc}, kLordDir},
      {"esc at once", true, {kEsc}, kLordDir},
      {"control characters are typed",
       true,
       {kHome, Key('\x01'), Key('\x0a'), Key('\x07'), kEnter},
       "\x01\x0a\x07" + kLordDir},
  };
  for (const Case& c : cases) {
    console::ConsoleInit(&terminal_);
    // An earlier case may have left the editor in overwrite mode, so each case starts from a new
    // one.
    ResetInsertMode();
    // A short edit elsewhere on the screen switches to overwrite mode, which the edit under test
    // then inherits.
    if (!c.insert) {
      terminal_.PressKeys({kIns, kEnter});
      EditLine(1, 1, 10, 1, 15, "");
    }
    EXPECT_EQ(EditLordDir(c.keys), c.result) << c.name;
  }
}

// The field is columns 5 to 13 with a limit of 8. End puts the cursor at 13, after H; Z is moved
// back to column 12 and takes H's place, and Y then does the same to Z. In the middle of the text,
// insert mode pushes H out of the full field, while overwrite mode replaces only C.
TEST_F(LineEditorTest, AFullFieldKeepsItsLastCharacterForTheNextKey) {
  struct Case {
    bool insert;
    std::vector<KeyEvent> keys;
    std::string result;
  };
  const Case cases[] = {
      {true, {kEnd, Key('Z'), Key('Y'), kEnter}, "ABCDEFGY"},
      {false, {kEnd, Key('Z'), Key('Y'), kEnter}, "ABCDEFGY"},
      {true, {kRight, kRight, Key('Z'), kEnter}, "ABZCDEFG"},
      {false, {kRight, kRight, Key('Z'), kEnter}, "ABZDEFGH"},
  };
  for (const Case& c : cases) {
    console::ConsoleInit(&terminal_);
    terminal_.ClearShots();
    ResetInsertMode();
    if (!c.insert) {
      terminal_.PressKeys({kIns, kEnter});
      EditLine(1, 1, 10, 1, 15, "");
      // Drops the shots of the mode-setting edit, so that Before(n) counts from the edit under
      // test.
      terminal_.ClearShots();
    }
    for (const KeyEvent& k : c.keys) terminal_.PressKeys({k});
    EXPECT_EQ(EditLine(5, 10, 8, 1, 15, "ABCDEFGH").str(), c.result) << c.insert;
    // Only the cases starting with End fill the last position. Shot 2 comes after End and Z, shot
    // 3 after Y.
    if (c.keys[0].code == kEnd.code) {
      // Before Y and Enter the cursor stands after the full field.
      EXPECT_EQ(terminal_.Before(2).cursor_column, 13) << c.insert;
      EXPECT_EQ(terminal_.Before(3).cursor_column, 13) << c.insert;
      EXPECT_EQ(terminal_.Before(2).Text(5, 10, 9), "ABCDEFGZ ") << c.insert;
    }
  }
}

TEST_F(LineEditorTest, DelAfterTheLastCharacterLeavesFieldAndCursorAsTheyWere) {
  EXPECT_EQ(EditLordDir({kEnd, kDel, kEnter}), kLordDir);
  // Shot 1 is the screen after End and shot 2 the screen after Del. Del redraws the field even
  // when there is nothing to erase, so the two must match.
  const auto& before = terminal_.Before(1);
  const auto& after = terminal_.Before(2);
  EXPECT_EQ(after.Text(14, 3, 61), before.Text(14, 3, 61));
  EXPECT_EQ(after.Text(14, 3, 61), kLordDir + Blanks(53));
  EXPECT_EQ(after.cursor_column, 14 + static_cast<int>(kLordDir.size()));
  EXPECT_EQ(after.cursor_row, 3);
}

TEST_F(LineEditorTest, ALongerInitialTextIsEditedCutButEscGivesItWhole) {
  // The first 60 characters are 35 a's and 25 b's.
  const std::string seventy = std::string(35, 'a') + std::string(35, 'b');
  EXPECT_EQ(EditLordDir({kEnter}, seventy), seventy.substr(0, 60));
  EXPECT_EQ(terminal_.Before(0).Text(14, 3, 61), seventy.substr(0, 60) + " ");
  // The x overwrites the 60th character of the cut text, but Esc returns the initial value, not
  // the edited one.
  EXPECT_EQ(EditLordDir({kEnd, Key('x'), kEsc}, seventy), seventy);

  // A value is stored as a String255: its first 255 characters.
  const std::string long_text(300, 'q');
  terminal_.PressKeys({kEsc});
  EXPECT_EQ(EditLine(1, 20, 60, 1, 15, String255(long_text)).str(), long_text.substr(0, 255));
}

TEST_F(LineEditorTest, InsertModeShowsInTheCursorAndLastsIntoTheNextCall) {
  EditLordDir({kIns, kEnter});
  EXPECT_EQ(terminal_.Before(0).cursor_style, CursorStyle::kUnderline);
  EXPECT_EQ(terminal_.Before(1).cursor_style, CursorStyle::kBlock);
  EXPECT_FALSE(InsertMode());
  // Makes Before(0) the first shot of the next edit, which shows whether the mode was kept.
  terminal_.ClearShots();
  EXPECT_EQ(EditLordDir({kEnd, Key('x'), kEnter}), "C:\\LORD\\x");
  EXPECT_EQ(terminal_.Before(0).cursor_style, CursorStyle::kBlock);
  terminal_.ClearShots();
  EditLordDir({kIns, kEnter});
  EXPECT_TRUE(InsertMode());
  EXPECT_EQ(terminal_.Before(0).cursor_style, CursorStyle::kBlock);
  EXPECT_EQ(terminal_.Before(1).cursor_style, CursorStyle::kUnderline);
}

TEST_F(LineEditorTest, MarkupShowsPlainWhileEditingAndTakesEffectAfter) {
  console::ConsoleGoto(1, 8);
  console::ConsoleWrite(std::string(80, '#'));
  // Home ends the first-key rule. Otherwise the backquote would be padded to ten characters and
  // the result would carry those blanks.
  terminal_.PressKeys({kHome});
  terminal_.TypeText("`2hi");
  terminal_.PressKeys({kEnter});
  EXPECT_EQ(EditLine(10, 8, 10, 1, 15, "").str(), "`2hi");
  // The last shot is the one before Enter: four characters typed as they are, then seven blanks.
  EXPECT_EQ(terminal_.Last().Text(10, 8, 11), "`2hi       ");
  // The markup takes no cells now, so the blanks are counted from the stripped length: hi and 9
  // blanks still fill all 11 cells.
  EXPECT_EQ(ScreenText(10, 8, 11), "hi         ");
  EXPECT_EQ(ScreenText(21, 8, 3), "###");
  EXPECT_EQ(ForegroundAt(10, 8), 2);
  EXPECT_EQ(BackgroundAt(10, 8), 0);
  EXPECT_EQ(console::ConsoleColumn(), 21);
}

// While editing, each character shows in its own cell; the console's own
// controls (line feed, bell) neither move the cursor nor sound.
TEST_F(LineEditorTest, ControlCharactersTakeOneCellOfTheField) {
  struct Case {
    bool insert;
    std::string result;
  };
  // Home keeps the initial ab. Insert mode puts both control characters before it, and overwrite
  // mode replaces it with them.
  for (const Case& c : {Case{true,
                             "\x0a\x07"
                             "ab"},
                        Case{false, "\x0a\x07"}}) {
    if (InsertMode() != c.insert) {
      terminal_.PressKeys({kIns, kEnter});
      EditLine(1, 1, 10, 1, 15, "");
    }
    // The row under the field is filled, so that a line feed acted on by the console would show as
    // damage there.
    console::ConsoleGoto(1, 6);
    console::ConsoleWrite(std::string(80, '#'));
    terminal_.ClearShots();
    terminal_.PressKeys({kHome, Key('\x0a'), Key('\x07'), kEnter});
    EXPECT_EQ(EditLine(10, 5, 10, 1, 15, "ab").str(), c.result) << c.insert;
    const auto& before_enter = terminal_.Last();
    EXPECT_EQ(before_enter.Text(10, 5, 4), c.result + std::string(4 - c.result.size(), ' '))
        << c.insert;
    EXPECT_EQ(before_enter.cursor_column, 12) << c.insert;
    EXPECT_EQ(before_enter.cursor_row, 5) << c.insert;
    EXPECT_EQ(before_enter.Text(1, 6, 80), std::string(80, '#')) << c.insert;
    // Compared with the first shot rather than with zero, so only bells rung during this edit
    // count.
    EXPECT_EQ(before_enter.bells, terminal_.Before(0).bells) << c.insert;
  }
}

TEST_F(LineEditorTest, BackgroundZeroKeepsTheCurrentColours) {
  console::ConsoleSetColour(3);
  console::ConsoleSetBackground(2);
  terminal_.PressKeys({kEnter});
  EditLine(1, 4, 5, 0, 15, "ab");
  // Background 2 and foreground 3 as set above: with background 0 the foreground argument of 15 is
  // ignored too.
  EXPECT_EQ(terminal_.Before(0).AttributeAt(1, 4), 0x23);
  EXPECT_EQ(ForegroundAt(1, 4), 3);
  EXPECT_EQ(BackgroundAt(1, 4), 0);
}

TEST_F(LineEditorTest, AFieldThatWouldLeaveTheScreenIsCutToFit) {
  terminal_.PressKeys({kEnd, Key('x'), kEnter});
  // On row 25 the last usable column is 79, so the limit becomes 79 - 70 = 9 and the field has ten
  // cells.
  EXPECT_EQ(EditLine(70, 25, 60, 1, 15, "abc").str(), "abcx");
  EXPECT_EQ(terminal_.Before(0).Text(70, 25, 10), "abc       ");
  EXPECT_EQ(console::ConsoleRow(), 25);
  EXPECT_EQ(console::ConsoleColumn(), 80);  // after the blank in column 79

  // Both limits are raised to 1. The a replaces the initial text and fills the field, then b lands
  // on that same position.
  for (int16_t limit : {int16_t{0}, int16_t{-5}}) {
    terminal_.PressKeys({Key('a'), Key('b'), kEnter});
    EXPECT_EQ(EditLine(5, 3, limit, 1, 15, "xyz").str(), "b") << limit;
  }
}

// A random run of keys, ending in Esc or Enter: extended keys, Backspace and
// characters.
std::vector<KeyEvent> RandomKeys(std::mt19937& random) {
  // The first ten, except 72 and 80, are keys the editor handles; 72, 80 and the last four do
  // nothing.
  const uint8_t scans[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59, 117, 0, 255};
  std::vector<KeyEvent> keys;
  for (int n = static_cast<int>(random() % 60); n > 0; --n) {
    switch (random() % 4) {
      case 0:
        keys.push_back(Scan(scans[random() % sizeof scans]));
        break;
      case 1:
        keys.push_back(kBackspace);
        break;
      default: {
        // Never 0, which the editor would take as the start of an extended key.
        uint8_t c = static_cast<uint8_t>(1 + random() % 255);
        // Enter and Esc are left out because either would end the edit with keys still queued.
        if (c != 13 && c != 27) keys.push_back(Key(static_cast<char>(c)));
      }
    }
  }
  keys.push_back(random() % 2 ? kEsc : kEnter);
  return keys;
}

// Every screen shown while the field of `limit` characters at column, row
// was edited had the cursor in the field and the '%'s around it untouched.
void ExpectOnlyTheFieldDrawn(const RecordingTerminal& terminal, int column, int row, int limit,
                             int round) {
  for (size_t i = 0; i < terminal.ShotCount(); ++i) {
    const auto& shot = terminal.Before(i);
    ASSERT_EQ(shot.cursor_row, row) << round << " key " << i;
    ASSERT_GE(shot.cursor_column, column) << round << " key " << i;
    ASSERT_LE(shot.cursor_column, column + limit) << round << " key " << i;
    // Row 25 is not checked, since the caller fills only the first 24 rows.
    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= console::kColumns; ++c) {
        if (r == row && c >= column && c <= column + limit) continue;
        ASSERT_EQ(shot.CharAt(c, r), '%') << round << " key " << i << " at " << c << "," << r;
      }
    }
  }
}

// Whatever keys come, the cursor stays in the field, nothing outside the field
// is drawn while editing, and the result is never longer than the limit.
TEST_F(LineEditorTest, RandomKeysKeepTheFieldInvariants) {
  // The fixed seed makes every run use the same keys.
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    // The editor is not reset between rounds, so a mode toggled by a random Ins carries on and
    // both modes get exercised.
    console::ConsoleInit(&terminal_);
    console::ConsoleWrite(std::string(console::kColumns * 24, '%'));
    console::ConsoleGoto(1, 1);
    terminal_.ClearShots();
    const int limit = 1 + static_cast<int>(random() % 20);
    // At most column 50 with a limit of 20 reaches column 70, so the limit is never cut to fit the
    // screen and can be used as it is in the checks.
    const int column = 1 + static_cast<int>(random() % 50);
    const int row = 1 + static_cast<int>(random() % 24);
    // Up to 29 characters, so it may be longer than the limit; Esc must still return it whole.
    std::string initial(random() % 30, 'i');
    const std::vector<KeyEvent> keys = RandomKeys(random);
    for (const KeyEvent& k : keys) terminal_.PressKeys({k});

    std::string result = EditLine(column, row, limit, 1, 15, String255(initial)).str();

    ASSERT_EQ(terminal_.KeysLeft(), 0u) << round;
    // An ASSERT in the helper only returns from the helper, so this wrapper is what stops the test
    // itself.
    ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheFieldDrawn(terminal_, column, row, limit, round));
    if (keys.back().code == kEsc.code && keys.back().kind == kEsc.kind) {
      ASSERT_EQ(result, initial) << round;
    } else {
      ASSERT_LE(result.size(), static_cast<size_t>(limit)) << round;
    }
  }
}

}  // namespace
}  // namespace input
