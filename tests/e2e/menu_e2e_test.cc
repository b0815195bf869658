// The main menu as a person sees it in a terminal: the title's colours, the
// marker under the arrow keys, and the normal end giving the caller's screen
// back.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "pty_session.h"
#include "temp_dir.h"

namespace e2e {
namespace {

using testing_support::ScopedTempDir;

constexpr char kMarker[] = "\u221A";  // code page 437 character 251
// What the shell showed when the operator typed the command and Enter.
constexpr char kCaller[] = "sysop@bbs:~$ ls\r\nLORD  DOORS\r\nsysop@bbs:~$ quoxcfg\r\n";

class MenuE2eTest : public ::testing::Test {
 protected:
  MenuE2eTest() : session_(Options()) {}

  PtyOptions Options() {
    PtyOptions options;
    options.env = {{"QUOXCFG_DRIVE_C", drive_.path()}, {"QUOXCFG_DRIVE_D", ProgramHostDirectory()}};
    options.cwd = drive_.path();
    options.caller_content = kCaller;
    return options;
  }

  // The directory line is drawn last; the menu can reach the terminal in
  // more than one read.
  void WaitForMenu() {
    ASSERT_TRUE(session_.WaitUntil([&] {
      std::string row = session_.RowText(9);
      return row.rfind("  Current Directory is ", 0) == 0 && row.find("\\.") != std::string::npos;
    })) << session_.ScreenText();
  }
  bool MarkerOnRow(int row) { return session_.RowText(row).rfind(kMarker, 0) == 0; }
  bool MarkerOnlyOnRow(int row) {
    for (int r = 5; r <= 7; ++r) {
      if (MarkerOnRow(r) != (r == row)) return false;
    }
    return true;
  }
  void WaitForMarkerOnRow(int row) {
    EXPECT_TRUE(session_.WaitUntil([&] { return MarkerOnlyOnRow(row); })) << session_.ScreenText();
  }

  ScopedTempDir drive_;
  PtySession session_;
};

TEST_F(MenuE2eTest, DrawsTheTitleAndCommandsInTheirColours) {
  WaitForMenu();
  PtySession& s = session_;
  EXPECT_EQ(s.RowText(3).substr(0, 53), "              -=-=-=-=The Zembrel CONFIG V2.0=-=-=-=-");
  const struct {
    int column, row, foreground;
  } cells[] = {
      {15, 3, 2}, {22, 3, 2},  {23, 3, 10}, {24, 3, 2}, {27, 3, 10}, {35, 3, 10},
      {36, 3, 2}, {42, 3, 15}, {45, 3, 15}, {46, 3, 2}, {3, 5, 2},   {4, 5, 10},
      {5, 5, 2},  {4, 6, 10},  {4, 7, 10},  {5, 7, 2},  {3, 9, 10},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(s.ForegroundAt(c.column, c.row), c.foreground)
        << "column " << c.column << ", row " << c.row;
    EXPECT_EQ(s.BackgroundAt(c.column, c.row), 0) << "column " << c.column << ", row " << c.row;
  }
  EXPECT_EQ(
      s.RowText(5).rfind(
          std::string(kMarker) + " (I)nstall The Zembrel to LORD's In Game Module Section  ", 0),
      0u)
      << s.RowText(5);
  EXPECT_EQ(s.ForegroundAt(1, 5), 10);  // the marker takes the colour in force
  EXPECT_EQ(s.RowText(6).substr(0, 60),
            "  (U)ninstall The Zembrel from LORD's In Game Module Section");
  EXPECT_TRUE(s.RowText(9).rfind("  Current Directory is ", 0) == 0) << s.RowText(9);
  // Counted once the menu is all there, the cursor hidden on the marker's
  // row, and the program waits for a key: the whole of what the menu writes.
  ASSERT_TRUE(s.WaitUntil([&] { return !s.CursorVisible() && s.CursorRow() == 5; }));
  ASSERT_TRUE(s.WaitForKeyWait());
  EXPECT_LT(s.BytesRead(), 5000u);
  std::cout << "first menu: " << s.BytesRead() << " bytes\n";
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST_F(MenuE2eTest, ArrowKeysMoveTheMarkerAndWrapAround) {
  WaitForMenu();
  WaitForMarkerOnRow(5);
  session_.Send(Key::kDown);
  WaitForMarkerOnRow(6);
  session_.Send(Key::kDown);
  WaitForMarkerOnRow(7);
  session_.Send(Key::kDown);
  WaitForMarkerOnRow(5);
  ASSERT_TRUE(session_.WaitUntil([&] { return session_.CursorRow() == 5; }));
  ASSERT_TRUE(session_.WaitForKeyWait());
  session_.ResetByteCount();
  session_.Send(Key::kUp);
  // Counted once the marker and the cursor have both moved to row 7.
  WaitForMarkerOnRow(7);
  ASSERT_TRUE(session_.WaitUntil([&] { return session_.CursorRow() == 7; }));
  ASSERT_TRUE(session_.WaitForKeyWait());
  // Two cells change: the old marker is blanked and the new one drawn.
  EXPECT_LE(session_.BytesRead(), 2 * 64u) << testing::PrintToString(session_.Output());
  std::cout << "marker move: " << session_.BytesRead() << " bytes\n";
  session_.Send(Key::kEsc);
  EXPECT_EQ(session_.WaitExit(), 0);
}

TEST_F(MenuE2eTest, EscAndQuitBringBackTheCallersScreen) {
  WaitForMenu();
  session_.Send(Key::kEsc);
  EXPECT_EQ(session_.WaitExit(), 0);
  PtySession& s = session_;
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.RowText(1).substr(0, 15), "sysop@bbs:~$ ls");
  EXPECT_EQ(s.RowText(2).substr(0, 11), "LORD  DOORS");
  EXPECT_EQ(s.RowText(3).substr(0, 20), "sysop@bbs:~$ quoxcfg");
  // The line the program wrote on the caller's screen before it took it over
  // comes back with it, the cursor at the start of the line below.
  EXPECT_EQ(s.RowText(4).substr(0, 10), "loading.. ");
  EXPECT_FALSE(s.ScreenContains("Zembrel"));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_TRUE(s.ModesAsAtStart());
}

TEST_F(MenuE2eTest, HotKeyQuitEndsWithExitCode0) {
  WaitForMenu();
  session_.Type("Q");
  EXPECT_EQ(session_.WaitExit(), 0);
  EXPECT_FALSE(session_.ScreenContains("Zembrel"));
  EXPECT_TRUE(session_.ModesAsAtStart());
}

}  // namespace
}  // namespace e2e
