// The terminal backend in a real pseudo-terminal, driven through a small
// probe program: colours, glyphs, keys, cursor shapes and the ways out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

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
      {Key::kUp, "key 0 72 end"},       {Key::kDown, "key 0 80 end"},
      {Key::kLeft, "key 0 75 end"},     {Key::kRight, "key 0 77 end"},
      {Key::kHome, "key 0 71 end"},     {Key::kEnd, "key 0 79 end"},
      {Key::kPgUp, "key 0 73 end"},     {Key::kPgDn, "key 0 81 end"},
      {Key::kIns, "key 0 82 end"},      {Key::kDel, "key 0 83 end"},
      {Key::kF1, "key 0 59 end"},       {Key::kF10, "key 0 68 end"},
      {Key::kCtrlEnd, "key 0 117 end"}, {Key::kCtrlHome, "key 0 119 end"},
      {Key::kEnter, "key 13 end"},      {Key::kEsc, "key 27 end"},
      {Key::kBackspace, "key 8 end"},   {Key::kTab, "key 9 end"},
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

// The bytes that xterm, tmux and the Linux console send for keys, sent as
// they are, against the codes a PC keyboard gives.
TEST(TerminalE2eTest, EveryTerminalsKeySequencesArriveAsThePcsCodes) {
  struct Row {
    const char* term;  // TERM for the probe
    const char* label;
    std::string bytes;
    const char* shown;
  };
  const Row rows[] = {
      {"xterm-256color", "Ctrl-Left", "\x1b[1;5D", "key 0 115 end"},
      {"xterm-256color", "Ctrl-PgUp", "\x1b[5;5~", "key 0 132 end"},
      {"xterm-256color", "Ctrl-Up", "\x1b[1;5A", "key 0 141 end"},
      {"xterm-256color", "Shift-Up is Up", "\x1b[1;2A", "key 0 72 end"},
      {"xterm-256color", "Shift-F1", "\x1b[1;2P", "key 0 84 end"},
      {"xterm-256color", "Alt-F10", "\x1b[21;3~", "key 0 113 end"},
      {"xterm-256color", "F11", "\x1b[23~", "key 0 133 end"},
      {"xterm-256color", "F12", "\x1b[24~", "key 0 134 end"},
      {"xterm-256color", "Shift-Tab", "\x1b[Z", "key 0 15 end"},
      {"xterm-256color", "Alt-I with an ESC in front", "\x1bi", "key 0 23 end"},
      {"xterm-256color", "Alt-D without one", "\x1b[27;3;100~", "key 0 32 end"},
      {"xterm-256color", "Alt-Q as CSI u", "\x1b[113;3u", "key 0 16 end"},
      {"xterm-256color", "Alt-1",
       "\x1b"
       "1",
       "key 0 120 end"},
      {"xterm-256color", "rxvt's Alt-F2", "\x1b\x1b[12~", "key 0 105 end"},
      {"xterm-256color", "Ctrl-J is not Enter", "\n", "key 10 end"},
      {"xterm-256color", "Ctrl-@", std::string(1, '\0'), "key 0 3 end"},
      {"xterm-256color", "a paste", "\x1b[200~a\x1b[201~", "key 97 end"},
      {"xterm-256color", "a key the PC has not (F13), then a letter", "\x1b[25~k", "key 107 end"},
      {"tmux-256color", "Home", "\x1b[1~", "key 0 71 end"},
      {"tmux-256color", "End", "\x1b[4~", "key 0 79 end"},
      {"tmux-256color", "Up in keypad mode", "\x1bOA", "key 0 72 end"},
      {"tmux-256color", "Ctrl-Right", "\x1b[1;5C", "key 0 116 end"},
      {"linux", "F1", "\x1b[[A", "key 0 59 end"},
      {"linux", "F5", "\x1b[[E", "key 0 63 end"},
      {"linux", "Shift-F3", "\x1b[25~", "key 0 86 end"},
      {"linux", "the keypad's 5", "\x1b[G", "key 0 76 end"},
      {"linux", "Delete", "\x1b[3~", "key 0 83 end"},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    PtyOptions options = Probe();
    options.env["TERM"] = term;
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("ready"));
    for (const Row& row : rows) {
      if (std::string(row.term) != term) continue;
      SCOPED_TRACE(std::string(term) + ": " + row.label);
      s.Type("z");
      ASSERT_TRUE(s.WaitForText("key 122 end"));
      s.SendRaw(row.bytes);
      EXPECT_TRUE(s.WaitForText(row.shown)) << KeyLine(s);
    }
    // Esc with nothing after it in time is Esc; a letter after it is itself.
    s.Type("z");
    ASSERT_TRUE(s.WaitForText("key 122 end"));
    s.SendRaw("\x1b");
    EXPECT_TRUE(s.WaitForText("key 27 end")) << KeyLine(s);
    s.SendRaw("i");
    EXPECT_TRUE(s.WaitForText("key 105 end")) << KeyLine(s);
    s.Type("q");
    EXPECT_EQ(s.WaitExit(), 0);
  }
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

// The screen a key leaves: its line on row 5 and the cursor after it. What
// was written is counted once the terminal shows exactly that and the probe
// waits for the next key, so no count depends on how long it takes.
bool ShowsKeyLine(PtySession& s, const std::string& line) {
  return s.WaitUntil([&] {
    return s.RowText(5).substr(0, line.size() + 1) == line + " " &&
           s.CursorColumn() == static_cast<int>(line.size()) + 1 && s.CursorRow() == 5;
  }) && s.WaitForKeyWait();
}

TEST(TerminalE2eTest, RedrawsWriteOnlyWhatChanged) {
  PtySession s(Probe());
  ASSERT_TRUE(ShowsKeyLine(s, "ready"));
  EXPECT_LT(s.BytesRead(), 2000u);
  s.Type("x");
  ASSERT_TRUE(ShowsKeyLine(s, "key 120 end"));
  s.ResetByteCount();
  s.Type("y");  // one cell changes: 120 becomes 121
  ASSERT_TRUE(ShowsKeyLine(s, "key 121 end"));
  EXPECT_LE(s.BytesRead(), 64u) << testing::PrintToString(s.Output());
  s.ResetByteCount();
  s.Type("y");  // nothing changes
  s.Type("x");  // one cell again
  ASSERT_TRUE(ShowsKeyLine(s, "key 120 end"));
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

// Stopped and continued from outside (not with Ctrl-Z), while the shell
// used the terminal meanwhile: the program's modes come back at once and the
// whole screen is drawn again.
TEST(TerminalE2eTest, AContinueAfterAStopRedrawsAndTakesTheModesBack) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  const struct termios program_modes = s.CurrentModes();
  ASSERT_EQ(program_modes.c_lflag & (ICANON | ECHO), 0u);
  kill(s.pid(), SIGSTOP);
  struct termios shell_modes = program_modes;
  shell_modes.c_lflag |= ICANON | ECHO;
  s.SetModes(shell_modes);
  s.ShowAsIfWritten("\x1b[H\x1b[2J[1]+  Stopped    console_probe\r\nsysop$ ");
  ASSERT_FALSE(s.ScreenContains("PROBE"));
  kill(s.pid(), SIGCONT);
  EXPECT_TRUE(s.WaitUntil([&] {
    return s.ScreenContains("PROBE") && !s.ScreenContains("Stopped");
  })) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return (s.CurrentModes().c_lflag & (ICANON | ECHO)) == 0; }));
  EXPECT_EQ(s.ForegroundAt(1, 1), 14);
  s.Type("x");
  EXPECT_TRUE(s.WaitForText("key 120 end"));
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

// The bottom-right cell, on types whose terminals wrap at the last column
// (at once, or with the next character): shown, and nothing scrolled.
TEST(TerminalE2eTest, TheBottomRightCellIsShownWithoutAScroll) {
  for (const char* type : {"xterm-256color", "linux", "vt100", "ansi"}) {
    SCOPED_TRACE(type);
    PtyOptions options = Probe();
    options.env["TERM"] = type;
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("ready"));
    s.Type("c");
    ASSERT_TRUE(s.WaitUntil([&] { return s.CharAt(80, 25) == U'Z'; })) << s.ScreenText();
    EXPECT_EQ(s.CharAt(79, 25), U'y');
    EXPECT_EQ(s.RowText(1).substr(0, 5), "PROBE");
    EXPECT_EQ(s.RowText(5).substr(0, 12), "key 99 end  ");
    s.Type("x");  // and the screen goes on as before
    EXPECT_TRUE(s.WaitForText("key 120 end"));
    EXPECT_EQ(s.RowText(1).substr(0, 5), "PROBE");
    EXPECT_EQ(s.CharAt(80, 25), U'Z');
    s.Type("q");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// A window made smaller than the PC's screen says so instead of cutting the
// screen off; keys still count, and the screen comes back whole.
TEST(TerminalE2eTest, AWindowTooSmallShowsANoticeUntilItIsLargeEnough) {
  PtySession s(Probe());
  ASSERT_TRUE(s.WaitForText("ready"));
  s.ResizeTo(60, 20);
  ASSERT_TRUE(s.WaitForText("Make the window at least 80x25"));
  EXPECT_EQ(s.RowText(11).find("Make the window at least 80x25"), 15u);  // centred
  EXPECT_FALSE(s.ScreenContains("PROBE"));
  s.Type("x");
  s.ResizeTo(80, 25);
  EXPECT_TRUE(s.WaitForText("key 120 end")) << s.ScreenText();
  EXPECT_EQ(s.RowText(1).substr(0, 5), "PROBE");
  EXPECT_FALSE(s.ScreenContains("Make the window"));
  s.Type("q");
  EXPECT_EQ(s.WaitExit(), 0);
}

// The end gives the terminal its own cursor shape back (DECSCUSR 0), not a
// block of the program's choosing.
TEST(TerminalE2eTest, EveryEndResetsTheCursorToTheTerminalsOwnShape) {
  for (const char* end : {"q", "v"}) {
    SCOPED_TRACE(end);
    PtySession s(Probe());
    ASSERT_TRUE(s.WaitForText("ready"));
    s.Type("u");  // an underline cursor, set with DECSCUSR
    s.Type("z");
    ASSERT_TRUE(s.WaitForText("key 122 end"));
    s.Type(end);
    s.WaitExit();
    const std::string& out = s.Output();
    const size_t reset = out.rfind("\x1b[0 q");
    EXPECT_NE(reset, std::string::npos);
    EXPECT_EQ(out.find("\x1b[2 q"), std::string::npos);
    EXPECT_GT(reset, out.rfind("\x1b[3 q"));
  }
}

// The last screen left visible is printed in the terminal type's own way of
// showing attributes: without colour sequences where it has no colours.
TEST(TerminalE2eTest, TheLastScreenUsesTheTerminalTypesOwnAttributes) {
  PtyOptions options = Probe();
  options.env["TERM"] = "vt100";
  PtySession s(options);
  ASSERT_TRUE(s.WaitForText("ready"));
  s.ResetByteCount();
  s.Type("v");
  EXPECT_EQ(s.WaitExit(), 3);
  EXPECT_TRUE(s.ScreenContains("PROBE")) << s.ScreenText();
  const std::string& out = s.Output();
  EXPECT_EQ(out.find("$<"), std::string::npos) << testing::PrintToString(out);  // no padding shown
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(out.find("\x1b[4"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(out.find(";3"), std::string::npos) << testing::PrintToString(out);
}

}  // namespace
}  // namespace e2e
