// The terminal backend in a real pseudo-terminal, driven through a small
// probe program: colours, glyphs, keys, cursor shapes and the ways out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "pty_session.h"
#include "temp_dir.h"

namespace e2e {
namespace {

PtyOptions Probe(std::string caller_content = "") {
  PtyOptions options;
  options.argv = {CONSOLE_PROBE};
  options.caller_content = std::move(caller_content);
  return options;
}

std::string KeyLine(PtySession& s) { return s.RowText(5).substr(0, 20); }

TEST(TerminalE2eTest, ShowsThePcColoursOnTheAlternateScreen) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  EXPECT_TRUE(s.AltScreen());
  EXPECT_EQ(s.RowText(1).substr(0, 5), "PROBE");
  EXPECT_EQ(s.ForegroundAt(1, 1), 14);
  EXPECT_EQ(s.BackgroundAt(1, 1), 1);
  for (int fg = 0; fg < 16; ++fg) {
    EXPECT_EQ(s.ForegroundAt(fg + 1, 2), fg) << "foreground " << fg;
    EXPECT_EQ(s.BackgroundAt(fg + 1, 2), 0) << "foreground " << fg;
  }
  for (int bg = 0; bg < 8; ++bg) EXPECT_EQ(s.BackgroundAt(bg + 1, 3), bg) << "background " << bg;
  EXPECT_TRUE(s.BlinkAt(9, 3));
  EXPECT_EQ(s.ForegroundAt(9, 3), 12);
  EXPECT_FALSE(s.BlinkAt(8, 3));
  // Blank cells are black, not the terminal's own background.
  EXPECT_EQ(s.BackgroundAt(80, 25), 0);
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TerminalE2eTest, KeysArriveAsDosCodes) {
  const struct {
    Key key;
    const char* shown;
  } cases[] = {
      {Key::kUp, "key 0 72 end"},     {Key::kDown, "key 0 80 end"},  {Key::kLeft, "key 0 75 end"},
      {Key::kRight, "key 0 77 end"},  {Key::kHome, "key 0 71 end"},  {Key::kEnd, "key 0 79 end"},
      {Key::kPgUp, "key 0 73 end"},   {Key::kPgDn, "key 0 81 end"},  {Key::kIns, "key 0 82 end"},
      {Key::kDel, "key 0 83 end"},    {Key::kF1, "key 0 59 end"},    {Key::kF10, "key 0 68 end"},
      {Key::kCtrlEnd, "key 0 117 end"}, {Key::kCtrlHome, "key 0 119 end"},
      {Key::kEnter, "key 13 end"},    {Key::kEsc, "key 27 end"},     {Key::kBackspace, "key 8 end"},
      {Key::kTab, "key 9 end"},
  };
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    s.Type("x");
    ASSERT_TRUE(s.WaitForText("key 120 end"));
    s.Send(c.key);
    EXPECT_TRUE(s.WaitForText(c.shown)) << KeyLine(s);
  }
  s.Type("\u00E9");  // é is 130 in code page 437
  EXPECT_TRUE(s.WaitForText("key 130 end")) << KeyLine(s);
  s.Type("\u20AC!");  // the euro sign has no CP 437 form: only "!" arrives
  EXPECT_TRUE(s.WaitForText("key 33 end")) << KeyLine(s);
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TerminalE2eTest, ShowsCp437Glyphs) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Type("g");
  EXPECT_TRUE(s.WaitForText("\u2554\u2550\u2557 \u263A \u2591\u2592\u2593\u2588 \u00E9t\u00E9"))
      << s.ScreenText();
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TerminalE2eTest, CursorShapesFollowTheVideoBios) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Type("b");
  ASSERT_TRUE(s.WaitUntil([&] { return s.CursorShape() == 1 && s.CursorVisible(); }));
  s.Type("u");
  ASSERT_TRUE(s.WaitUntil([&] { return s.CursorShape() == 2 && s.CursorVisible(); }))
      << testing::PrintToString(s.Output().substr(s.Output().size() - 80));
  s.Type("h");
  ASSERT_TRUE(s.WaitUntil([&] { return !s.CursorVisible(); }));
  EXPECT_EQ(s.CursorRow(), 5);
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.CursorVisible());
}

TEST(TerminalE2eTest, NormalEndBringsBackTheCallersScreen) {
  PtySession s(Probe("caller line one\r\ncaller$ "));
  ASSERT_TRUE(s.WaitForText("ready"));
  EXPECT_FALSE(s.ScreenContains("caller line one"));
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.RowText(1).substr(0, 15), "caller line one");
  EXPECT_EQ(s.RowText(2).substr(0, 7), "caller$");
  EXPECT_FALSE(s.ScreenContains("PROBE"));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.ModesAsAtStart());
}

TEST(TerminalE2eTest, LeavingTheScreenVisiblePrintsItInColour) {
  PtySession s(Probe("caller$ \r\n"));
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Type("v");
  EXPECT_EQ(s.WaitExit(), 3);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.RowText(1).substr(0, 7), "caller$");
  EXPECT_EQ(s.RowText(2).substr(0, 5), "PROBE");
  EXPECT_EQ(s.ForegroundAt(1, 2), 14);
  EXPECT_EQ(s.BackgroundAt(1, 2), 1);
  EXPECT_EQ(s.ForegroundAt(16, 3), 15);
  EXPECT_TRUE(s.BlinkAt(9, 4));
  EXPECT_EQ(s.RowText(6).substr(0, 12), "key 118 end ");
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 7);
  EXPECT_TRUE(s.ModesAsAtStart());
}

TEST(TerminalE2eTest, CtrlCAtAKeyWaitEndsWith255AndKeepsTheScreen) {
  testing_support::ScopedTempDir dir;
  PtyOptions options = Probe();
  options.argv = WithSttyRecord(CONSOLE_PROBE, dir.Path("before"), dir.Path("after"));
  PtySession s(options);
  ASSERT_TRUE(s.WaitForText("ready"));
  s.SendCtrl('c');
  EXPECT_EQ(s.WaitExit(), 255);
  EXPECT_TRUE(s.ScreenContains("ready^C")) << s.ScreenText();
  EXPECT_TRUE(s.ScreenContains("PROBE"));
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  std::string before = testing_support::ReadFileBytes(dir.Path("before"));
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(testing_support::ReadFileBytes(dir.Path("after")), before);
}

TEST(TerminalE2eTest, CtrlCDuringOutputEndsWith255) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Type("p");
  ASSERT_TRUE(s.WaitForText("busy..."));
  s.SendCtrl('c');
  EXPECT_EQ(s.WaitExit(), 255);
  EXPECT_TRUE(s.ScreenContains("^C")) << s.ScreenText();
  EXPECT_TRUE(s.ModesAsAtStart());
}

TEST(TerminalE2eTest, TerminateAndHangUpGiveTheTerminalBack) {
  const struct {
    const char* name;
    int signal;
    bool busy;
    bool typed;  // Ctrl-\, the terminal's own quit key, instead of kill
  } cases[] = {
      {"SIGTERM at a key wait", SIGTERM, false, false},
      {"SIGHUP at a key wait", SIGHUP, false, false},
      {"SIGTERM during output", SIGTERM, true, false},
      {"SIGHUP during output", SIGHUP, true, false},
      {"Ctrl-\\ at a key wait", SIGQUIT, false, true},
      {"Ctrl-\\ during output", SIGQUIT, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(Probe("caller$ "));
    ASSERT_TRUE(s.WaitForText("ready"));
    if (c.busy) {
      s.Type("p");
      ASSERT_TRUE(s.WaitForText("busy..."));
    }
    if (c.typed) {
      s.SendCtrl('\\');
    } else {
      kill(s.pid(), c.signal);
    }
    EXPECT_EQ(s.WaitExit(), 128 + c.signal);
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(s.ScreenContains("caller$"));
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

TEST(TerminalE2eTest, RedrawsWriteOnlyWhatChanged) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.WaitQuiet();
  EXPECT_LT(s.BytesRead(), 2000u);
  s.Type("x");
  ASSERT_TRUE(s.WaitForText("key 120 end"));
  s.WaitQuiet();
  s.ResetByteCount();
  s.Type("y");  // one cell changes: 120 becomes 121
  ASSERT_TRUE(s.WaitForText("key 121 end"));
  s.WaitQuiet();
  EXPECT_LE(s.BytesRead(), 64u) << testing::PrintToString(s.Output());
  s.ResetByteCount();
  s.Type("y");  // nothing changes
  s.Type("x");  // one cell again
  ASSERT_TRUE(s.WaitForText("key 120 end"));
  s.WaitQuiet();
  EXPECT_LE(s.BytesRead(), 64u) << testing::PrintToString(s.Output());
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TerminalE2eTest, ResizeRedrawsTheScreen) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.Type("x");
  ASSERT_TRUE(s.WaitForText("key 120 end"));
  s.ResizeTo(100, 30);
  s.Type("z");
  ASSERT_TRUE(s.WaitForText("key 122 end"));
  EXPECT_EQ(s.RowText(1).substr(0, 5), "PROBE");
  EXPECT_EQ(s.ForegroundAt(1, 1), 14);
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
