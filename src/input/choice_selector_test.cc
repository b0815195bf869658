/*
 * Drives a ChoiceSelector with scripted keys and checks what it returns, where the marker stood
 * and which index remains. The fixture owns both the terminal and the selector, so calls within
 * one test share the remembered entry and the run of recorded screens. Keys must be queued before
 * the call that reads them, because SelectChoice returns only on a choice or an empty list. Marker
 * positions are read from the screens recorded before a key, since the marker is already erased
 * when the call returns.
 */
#include "input/choice_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "fake_terminal.h"
#include "recording_terminal.h"

namespace input {
namespace {

using testing_support::RecordingTerminal;

using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kEsc;
using testing_support::Key;
using testing_support::kF1;
using testing_support::kLeft;
using testing_support::kPgDn;
using testing_support::kUp;
using testing_support::Scan;
using testing_support::ScreenText;

// Repeats the value from choice_selector.cc, where it is hidden in an unnamed namespace; the two
// must change together.
constexpr char kMarker = static_cast<char>(251);

// Rows of `column` that hold the marker on the screen shown before a key.
std::vector<int> MarkerRows(const RecordingTerminal& terminal, size_t wait, int column) {
  // Collects all matching rows, not just the first, so a marker left behind by a move shows up as
  // a second row.
  std::vector<int> rows;
  for (int row = 1; row <= console::kRows; ++row) {
    if (terminal.Before(wait).CharAt(column, row) == kMarker) rows.push_back(row);
  }
  return rows;
}

class ChoiceSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { console::ConsoleInit(&terminal_); }
  // The menu has three entries on rows 5 to 7 with the marker in column 1, so index n is expected
  // on row 4 + n.
  char SelectMenu(std::initializer_list<console::KeyEvent> keys, int8_t start = 0) {
    terminal_.PressKeys(keys);
    return SelectChoice("IUQ", 1, 5, start);
  }
  char SelectChoice(textutil::String255 keys, uint8_t column, int8_t row, int8_t start) {
    return selector_.SelectChoice(keys, column, row, start);
  }
  int16_t ChoiceIndex() const { return selector_.choice_index(); }
  // A selector as at program start.
  void ResetChoiceIndex() { selector_ = ChoiceSelector(); }
  RecordingTerminal terminal_;
  ChoiceSelector selector_;
};

TEST_F(ChoiceSelectorTest, FirstCallMarksTheFirstEntryAndErasesTheMarkerAfter) {
  console::ConsoleSetColour(14);
  EXPECT_EQ(SelectMenu({kEnter}), 'I');
  EXPECT_EQ(MarkerRows(terminal_, 0, 1), std::vector<int>{5});
  EXPECT_EQ(terminal_.Before(0).AttributeAt(1, 5), 0x0E);
  EXPECT_EQ(ScreenText(1, 5, 1), " ");
  // Erasing steps back to column 1 and writes a blank there, which leaves the cursor in column 2
  // again.
  EXPECT_EQ(console::ConsoleColumn(), 2);
  EXPECT_EQ(console::ConsoleRow(), 5);
  EXPECT_EQ(terminal_.KeysLeft(), 0u);
}

TEST_F(ChoiceSelectorTest, ArrowsMoveTheMarkerAndWrapAtBothEnds) {
  EXPECT_EQ(SelectMenu({kUp, kUp, kDown, kDown, kDown, kEnter}), 'U');
  // From entry 1, Up wraps to 3 (row 7), then the moves give 2, 3, 1 by wrapping down, and 2,
  // where Enter takes 'U'.
  const std::vector<std::vector<int>> expected = {{5}, {7}, {6}, {7}, {5}, {6}};
  for (size_t wait = 0; wait < expected.size(); ++wait) {
    EXPECT_EQ(MarkerRows(terminal_, wait, 1), expected[wait]) << "before key " << wait;
  }
  EXPECT_EQ(ChoiceIndex(), 2);
  EXPECT_EQ(ScreenText(1, 6, 1), " ");
}

TEST_F(ChoiceSelectorTest, KeysChooseAsTheyShould) {
  struct Case {
    const char* name;
    std::vector<console::KeyEvent> keys;
    char result;
  };
  // An extended key arrives as 0 and then its scan code, which counts as a typed character unless
  // it is Up or Down: Page Down's 81 is 'Q', and 117 is 'u', raised to 'U'.
  const Case cases[] = {
      {"lower-case hot key", {Key('u')}, 'U'},
      {"upper-case hot key", {Key('Q')}, 'Q'},
      {"space takes the marked entry", {Key(' ')}, 'I'},
      {"enter takes the marked entry", {kEnter}, 'I'},
      {"esc", {kEsc}, 27},
      {"page down is Q", {kPgDn}, 'Q'},
      {"ctrl-end scan 117 is u, upper-cased", {Scan(117)}, 'U'},
      {"others ignored", {Key('X'), Key('\t'), kF1, kLeft, Key('i')}, 'I'},
  };
  for (const Case& c : cases) {
    console::ConsoleInit(&terminal_);
    // Starts the case on entry 1, so an index moved wrongly by one case cannot upset the next.
    ResetChoiceIndex();
    for (const auto& k : c.keys) terminal_.PressKeys({k});
    EXPECT_EQ(SelectChoice("IUQ", 1, 5, 0), c.result) << c.name;
    EXPECT_EQ(terminal_.KeysLeft(), 0u) << c.name;
    EXPECT_EQ(ChoiceIndex(), 1) << c.name;  // only the arrows move it
    EXPECT_EQ(ScreenText(1, 5, 1), " ") << c.name;
  }
}

TEST_F(ChoiceSelectorTest, ListCharactersAreComparedAsStored) {
  // Both keys become 'I', which does not match the stored 'i', so they are passed over.
  terminal_.PressKeys({Key('i'), Key('I'), kEnter});
  EXPECT_EQ(SelectChoice("iUq", 1, 5, 0), 'i');  // only reachable by Enter
  EXPECT_EQ(terminal_.KeysLeft(), 0u);
  // Left's scan code is 75, the letter 'K', and so picks that entry.
  terminal_.PressKeys({kLeft});
  EXPECT_EQ(SelectChoice("KX", 1, 5, 0), 'K');
  terminal_.PressKeys({Key(' ')});
  EXPECT_EQ(SelectChoice("AB ", 1, 5, 0), ' ');  // a blank in the list is its own hot key
  terminal_.PressKeys({kEnter});
  EXPECT_EQ(SelectChoice("A\rB", 1, 5, 0), '\r');
}

TEST_F(ChoiceSelectorTest, TheCurrentEntrySurvivesCalls) {
  EXPECT_EQ(SelectMenu({kEnter}, 2), 'U');
  EXPECT_EQ(MarkerRows(terminal_, 0, 1), std::vector<int>{6});
  EXPECT_EQ(ChoiceIndex(), 2);
  EXPECT_EQ(SelectMenu({kDown, Key('i')}), 'I');  // a hot key leaves the index alone
  EXPECT_EQ(ChoiceIndex(), 3);
  EXPECT_EQ(SelectMenu({kEnter}), 'Q');
  // Screens are counted across calls: the first call used one key and the second two, so the third
  // call's key is number 3.
  EXPECT_EQ(MarkerRows(terminal_, 3, 1), std::vector<int>{7});
}

TEST_F(ChoiceSelectorTest, EmptyListReturnsAtOnceButRemembersTheStart) {
  terminal_.PressKeys({kEnter});
  EXPECT_EQ(SelectChoice("", 1, 5, 3), 0);
  // The key stays queued because the empty list is noticed after the start is stored but before
  // anything is drawn or read.
  EXPECT_EQ(terminal_.KeysLeft(), 1u);
  EXPECT_EQ(ChoiceIndex(), 3);
  EXPECT_EQ(testing_support::ScreenRow(5), std::string(80, ' '));
}

TEST_F(ChoiceSelectorTest, AnIndexBeyondTheListMarksTheNearestEntry) {
  EXPECT_EQ(SelectMenu({kEnter}, 9), 'Q');
  EXPECT_EQ(MarkerRows(terminal_, 0, 1), std::vector<int>{7});
  terminal_.PressKeys({kEnter});
  // Start 0 keeps index 3 from the call before, which is cut to 2 for this shorter list.
  EXPECT_EQ(SelectChoice("AB", 1, 5, 0), 'B');
  terminal_.PressKeys({kEnter});
  EXPECT_EQ(SelectChoice("AB", 1, 5, -4), 'A');
}

}  // namespace
}  // namespace input
