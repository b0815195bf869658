// Stopping the program and continuing it, as a shell's job control does: the
// terminal is the shell's while the program is stopped, and the program's
// again, whole, once it goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <string>

#include "pty_session.h"
#include "temp_dir.h"

namespace e2e {
namespace {

using testing_support::ScopedTempDir;

constexpr char kMarker[] = "\u221A";
constexpr char kCaller[] = "caller line\r\ncaller$ quoxcfg\r\n";

PtyOptions InEmptyDrive(const ScopedTempDir& drive) {
  PtyOptions options;
  options.env = {{"QUOXCFG_DRIVE_C", drive.path()}, {"QUOXCFG_DRIVE_D", ProgramHostDirectory()}};
  options.cwd = drive.path();
  options.caller_content = kCaller;
  return options;
}

bool MenuShown(const PtySession& s) {
  return s.RowText(9).rfind("  Current Directory is D:\\.", 0) == 0 &&
         s.RowText(5).rfind(kMarker, 0) == 0;
}

bool InProgramModes(const PtySession& s) {
  return (s.CurrentModes().c_lflag & (ICANON | ECHO)) == 0;
}

// Whether the process has stopped (its state in /proc is T), reading what it
// wrote meanwhile.
bool WaitForStopped(PtySession& s) {
  return s.WaitUntil(
      [&] {
        std::ifstream in("/proc/" + std::to_string(s.pid()) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name_end = stat.rfind(')');
        return name_end != std::string::npos && name_end + 2 < stat.size() &&
               stat[name_end + 2] == 'T';
      },
      std::chrono::seconds(10));
}

// What a shell does when its job stops: its own screen and modes, a line
// about the job.
void ActAsTheShell(PtySession& s, const struct termios& shell_modes) {
  s.SetModes(shell_modes);
  s.ShowAsIfWritten("\x1b[?1049l\r\n[1]+  Stopped                 quoxcfg\r\ncaller$ fg\r\n");
}

// Keys work after the continue, and the end gives the caller's screen back
// with what the shell wrote meanwhile, in the caller's modes.
void ExpectTheProgramGoesOn(PtySession& s) {
  s.Send(Key::kDown);
  EXPECT_TRUE(s.WaitUntil([&] { return s.RowText(6).rfind(kMarker, 0) == 0; })) << s.ScreenText();
  s.Send(Key::kEsc);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.RowText(1).substr(0, 11), "caller line") << s.ScreenText();
  EXPECT_TRUE(s.ScreenContains("Stopped"));
  EXPECT_FALSE(s.ScreenContains("(Q)uit To Dos"));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.ModesAsAtStart());
}

// Stopped from outside (SIGSTOP, which the program cannot see coming) while
// the shell takes its screen back and writes on it: the continue brings the
// menu back on the alternate screen, not over the shell's lines.
TEST(ResumeE2eTest, AContinueAfterAStopTakesTheAlternateScreenBack) {
  ScopedTempDir drive;
  PtySession s(InEmptyDrive(drive));
  ASSERT_TRUE(s.WaitUntil([&] { return MenuShown(s); })) << s.ScreenText();
  ASSERT_TRUE(s.AltScreen());
  struct termios shell_modes = s.CurrentModes();
  shell_modes.c_lflag |= ICANON | ECHO;
  kill(s.pid(), SIGSTOP);
  ASSERT_TRUE(WaitForStopped(s));
  ActAsTheShell(s, shell_modes);
  ASSERT_FALSE(s.AltScreen());
  kill(s.pid(), SIGCONT);
  EXPECT_TRUE(s.WaitUntil([&] { return s.AltScreen() && MenuShown(s); })) << s.ScreenText();
  EXPECT_FALSE(s.ScreenContains("Stopped"));
  EXPECT_TRUE(s.WaitUntil([&] { return InProgramModes(s); }));
  ExpectTheProgramGoesOn(s);
}

// Ctrl-Z: the program gives the terminal back (the caller's screen, modes
// and cursor) before it stops, and takes it again when continued.
TEST(ResumeE2eTest, CtrlZGivesTheTerminalBackUntilTheProgramIsContinued) {
  ScopedTempDir drive;
  PtySession s(InEmptyDrive(drive));
  ASSERT_TRUE(s.WaitUntil([&] { return MenuShown(s); })) << s.ScreenText();
  s.SendCtrl('z');
  ASSERT_TRUE(WaitForStopped(s));
  EXPECT_TRUE(s.WaitUntil([&] { return !s.AltScreen(); }));
  EXPECT_EQ(s.RowText(1).substr(0, 11), "caller line") << s.ScreenText();
  EXPECT_FALSE(s.ScreenContains("(Q)uit To Dos"));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.ModesAsAtStart());
  ActAsTheShell(s, s.CurrentModes());
  kill(s.pid(), SIGCONT);
  EXPECT_TRUE(s.WaitUntil([&] { return s.AltScreen() && MenuShown(s); })) << s.ScreenText();
  EXPECT_TRUE(s.WaitUntil([&] { return InProgramModes(s); }));
  ExpectTheProgramGoesOn(s);
}

}  // namespace
}  // namespace e2e
