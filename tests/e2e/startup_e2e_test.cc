// Starting and stopping quoxcfg in a real pseudo-terminal: refusals before
// anything is touched, Ctrl-Break and termination signals at the menu.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pty_session.h"
#include "temp_dir.h"

namespace e2e {
namespace {

using testing_support::ScopedTempDir;

constexpr char kMenuText[] = "(Q)uit To Dos";
constexpr char kEnterAltScreen[] = "\x1b[?1049h";

// A session in an empty drive C, so that nothing the program might write
// could land anywhere that matters; the program's own directory is D:\.
PtyOptions InEmptyDrive(const ScopedTempDir& drive, std::string caller_content = "") {
  PtyOptions options;
  options.env = {{"QUOXCFG_DRIVE_C", drive.path()}, {"QUOXCFG_DRIVE_D", ProgramHostDirectory()}};
  options.cwd = drive.path();
  options.caller_content = std::move(caller_content);
  return options;
}

TEST(StartupE2eTest, RefusesWhenStandardInputIsNotATerminal) {
  PlainRun run = RunWithoutTerminal({QuoxcfgPath()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("not a terminal"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(StartupE2eTest, RefusesWhenItsOwnDirectoryIsOnNoDrive) {
  // Its settings file, the launcher and the auto deletion would all name
  // some other directory.
  ScopedTempDir drive;
  PtyOptions options = InEmptyDrive(drive, "caller$ ");
  options.env.erase("QUOXCFG_DRIVE_D");
  PtySession s(options);
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_EQ(s.Output().find(kEnterAltScreen), std::string::npos);
  // The message runs over several rows of the screen.
  std::string text = s.ScreenText();
  std::erase(text, '\n');
  for (const char* piece : {"is on no DOS drive", "QUOXCFG_DRIVE_<letter>=", "--module-dir"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << s.ScreenText();
  }
  EXPECT_TRUE(s.ModesAsAtStart());
}

TEST(StartupE2eTest, RefusesATerminalSmallerThan80By25) {
  const struct { int columns, rows; } sizes[] = {{79, 25}, {80, 24}, {40, 12}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
    ScopedTempDir drive;
    PtyOptions options = InEmptyDrive(drive, "caller$ ");
    options.columns = size.columns;
    options.rows = size.rows;
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_EQ(s.Output().find(kEnterAltScreen), std::string::npos);
    EXPECT_TRUE(s.ScreenContains("at least 80")) << s.ScreenText();
    EXPECT_TRUE(s.ScreenContains("caller$"));
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

// A terminal without cursor addressing would get the menu as one long jumble.
TEST(StartupE2eTest, RefusesATerminalItCannotDrive) {
  for (const char* term : {"dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    ScopedTempDir drive;
    PtyOptions options = InEmptyDrive(drive, "caller$ ");
    options.env["TERM"] = term;
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(s.ScreenContains("cannot drive a terminal")) << s.ScreenText();
    EXPECT_FALSE(s.ScreenContains(kMenuText)) << s.ScreenText();
    EXPECT_EQ(s.Output().find("loading"), std::string::npos);
    EXPECT_TRUE(s.ScreenContains("caller$"));
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

TEST(StartupE2eTest, CtrlCAtTheMenuEndsWith255AndLeavesTheModesAsTheyWere) {
  ScopedTempDir drive;
  PtyOptions options = InEmptyDrive(drive);
  ScopedTempDir records;
  options.argv = WithSttyRecord(QuoxcfgPath(), records.Path("before"), records.Path("after"));
  PtySession s(options);
  ASSERT_TRUE(s.WaitForText(kMenuText)) << s.ScreenText();
  s.SendCtrl('c');
  EXPECT_EQ(s.WaitExit(), 255);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.ScreenContains("^C")) << s.ScreenText();
  EXPECT_TRUE(s.ScreenContains(kMenuText)) << s.ScreenText();
  EXPECT_TRUE(s.CursorVisible());
  std::string before = testing_support::ReadFileBytes(records.Path("before"));
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(testing_support::ReadFileBytes(records.Path("after")), before);
}

TEST(StartupE2eTest, TerminateAndHangUpAtTheMenuGiveTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScopedTempDir drive;
    PtySession s(InEmptyDrive(drive, "caller line\r\ncaller$ "));
    ASSERT_TRUE(s.WaitForText(kMenuText)) << s.ScreenText();
    kill(s.pid(), signal);
    EXPECT_EQ(s.WaitExit(), 128 + signal);
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.RowText(1).substr(0, 11), "caller line");
    EXPECT_FALSE(s.ScreenContains(kMenuText));
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

// ---------------------------------------------------------------------------
// A terminal database that another user wrote.

constexpr uid_t kGameUser = 4321;

// The harness's terminal type compiled into `dir` with `capability` made to
// read its first parameter as a string, all of it `owner`'s.
void WriteHostileEntry(const std::string& dir, const std::string& capability, uid_t owner) {
  const std::string command =
      "infocmp -x xterm-256color | sed 's/\\<" + capability + "=[^,]*,/" + capability +
      "=%p1%s,/' > '" + dir + ".src' && mkdir -p '" + dir + "' && tic -x -o '" + dir + "' '" + dir +
      ".src' && chown -R " + std::to_string(owner) + ":" + std::to_string(owner) + " '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(StartupE2eTest, RootReadsTheTerminalTypeFromTheSystemsDatabaseOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the database belongs to another user";
  // As after a plain su: HOME and TERMINFO still name the game user's
  // directories, whose entry would crash the terminal library.
  ScopedTempDir drive, home;
  WriteHostileEntry(home.Path(".terminfo"), "cup", kGameUser);
  WriteHostileEntry(home.Path("db"), "cup", kGameUser);
  for (const char* variable : {"HOME", "TERMINFO", "TERMINFO_DIRS"}) {
    SCOPED_TRACE(variable);
    PtyOptions options = InEmptyDrive(drive);
    options.env[variable] = std::string(variable) == "HOME" ? home.path() : home.Path("db");
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText(kMenuText)) << s.ScreenText();
    s.Send(Key::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

TEST(StartupE2eTest, ACapabilityThatWouldReadAStringIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: it runs the program as another user";
  // The user's own database is read, but a format the library would crash
  // on counts as missing: without cursor addressing the program refuses
  // before it takes the terminal; without a column move it draws anyway.
  struct Row {
    const char* capability;
    bool menu;
  };
  for (const Row& row : {Row{"cup", false}, Row{"hpa", true}, Row{"vpa", true}}) {
    SCOPED_TRACE(row.capability);
    ScopedTempDir drive;
    ASSERT_EQ(::chmod(drive.path().c_str(), 0755), 0);
    WriteHostileEntry(drive.Path("terminfo"), row.capability, kGameUser);
    testing_support::WriteFileBytes(drive.Path("quoxcfg"),
                                    testing_support::ReadFileBytes(QuoxcfgPath()));
    ASSERT_EQ(::chmod(drive.Path("quoxcfg").c_str(), 0755), 0);
    PtyOptions options = InEmptyDrive(drive, "caller$ ");
    options.env["QUOXCFG_DRIVE_D"] = drive.path();
    options.env["TERMINFO"] = drive.Path("terminfo");
    options.argv = {"setpriv",        "--reuid=4321", "--regid=4321",
                    "--clear-groups", "--",           drive.Path("quoxcfg")};
    PtySession s(options);
    if (row.menu) {
      ASSERT_TRUE(s.WaitForText(kMenuText)) << s.ScreenText();
      s.Send(Key::kEsc);
      EXPECT_EQ(s.WaitExit(), 0);
    } else {
      EXPECT_EQ(s.WaitExit(), 1);
      EXPECT_TRUE(s.ScreenContains("cannot drive a terminal")) << s.ScreenText();
      EXPECT_EQ(s.Output().find(kEnterAltScreen), std::string::npos);
    }
    EXPECT_TRUE(s.ModesAsAtStart());
  }
}

}  // namespace
}  // namespace e2e
