// The launcher batch file that an install writes, run for real in a DOS shell
// (DOSBox, headless) the two ways LORD runs it: from the module list with "*"
// and from the maintenance batch file with "/M". A stand-in module program
// records the argument it got and the directory it was started in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "install_tree.h"

namespace e2e {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Runs `command` in DOSBox from C:\LORD\ of the tree; returns the runner's
// exit code (77: no DOSBox here).
int RunInDosbox(const InstallTree& tree, const std::string& command) {
  std::string root = tree.Drive("");
  std::string line = std::string("'") + QUOX_DOSBOX_RUNNER + "' '" + root + "' LORD '" + command +
                     "' >/dev/null 2>&1";
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LauncherInDosboxTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(QUOX_STANDIN_EXE).empty()) GTEST_SKIP() << "nasm is not installed";
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "dosbox is not installed: the launcher is not run in DOS";
    }
    WriteFileBytes(tree_.ModuleDir("ZEMBREL.EXE"), ReadFileBytes(QUOX_STANDIN_EXE));
    WriteFileBytes(tree_.Lord("3RDPARTY.DAT"), "; modules\r\n");
    WriteFileBytes(tree_.Lord("MAINT.BAT"), "@ECHO OFF\r\nREM nightly maintenance\r\n");
    InstallWithDefaults(tree_);
    ASSERT_EQ(ReadFileBytes(tree_.Lord("QUOX.BAT")), kLauncher);
  }

  std::string Record() const { return ReadFileBytes(tree_.Drive("ZEMBREL.OUT")); }
  std::string FinalDirectory() const { return ReadFileBytes(tree_.Drive("CWD.OUT")); }

  InstallTree tree_;
};

TEST_F(LauncherInDosboxTest, FromTheModuleListTheModuleRunsInItsDirectoryWithStar) {
  ASSERT_EQ(RunInDosbox(tree_, "call quox.bat *"), 0);
  EXPECT_EQ(Record(), "ARG= *\r\nCWD=C:\\DOORS\\QUOX\r\n");
  EXPECT_EQ(FinalDirectory(), "C:\\LORD\r\n");
}

TEST_F(LauncherInDosboxTest, FromTheMaintenanceBatchTheModuleGetsSlashM) {
  ASSERT_EQ(RunInDosbox(tree_, "call maint.bat"), 0);
  EXPECT_EQ(Record(), "ARG= /M\r\nCWD=C:\\DOORS\\QUOX\r\n");
  EXPECT_EQ(FinalDirectory(), "C:\\LORD\r\n");
}

// MAINT.BAT goes on after the module's maintenance only when the launcher is
// CALLed: a batch file started from another without CALL never returns, so
// the other modules' lines after it would never run.
TEST_F(LauncherInDosboxTest, TheLinesAfterTheMaintenanceCallStillRun) {
  const std::string installed = ReadFileBytes(tree_.Lord("MAINT.BAT"));
  ASSERT_EQ(installed, "@ECHO OFF\r\nREM nightly maintenance\r\ncall quox.bat /M\r\n");
  const std::string after = "ECHO other module > C:\\AFTER.OUT\r\n";
  struct Row {
    std::string maint;
    bool later_lines_run;
  } rows[] = {
      {installed + after, true}, {"@ECHO OFF\r\nquox.bat /M\r\n" + after, false},  // without CALL
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.maint);
    std::remove(tree_.Drive("AFTER.OUT").c_str());
    WriteFileBytes(tree_.Lord("MAINT.BAT"), row.maint);
    ASSERT_EQ(RunInDosbox(tree_, "call maint.bat"), 0);
    EXPECT_EQ(Record(), "ARG= /M\r\nCWD=C:\\DOORS\\QUOX\r\n");
    EXPECT_EQ(FileExists(tree_.Drive("AFTER.OUT")), row.later_lines_run);
  }
}

// LORD starts a module by the first line of its entry. Given as C:/LORD/,
// the directory is written with backslashes: with slashes the command
// interpreter would read /LORD/QUOX.BAT as switches and start nothing.
TEST(LauncherSlashesTest, AnInstallGivenTheDirectoryWithSlashesStartsTheModuleFromItsEntry) {
  if (std::string(QUOX_STANDIN_EXE).empty()) GTEST_SKIP() << "nasm is not installed";
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dosbox is not installed";
  InstallTree tree;
  WriteFileBytes(tree.ModuleDir("ZEMBREL.EXE"), ReadFileBytes(QUOX_STANDIN_EXE));
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), "; modules\r\n");
  const std::string install = "cd '" + tree.ModuleDir("") + "' && QUOXCFG_DRIVE_C='" +
                              tree.Drive("") +
                              "' ./quoxcfg install --lord-dir 'C:/LORD/' --no-announce "
                              "</dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string list = ReadFileBytes(tree.Lord("3RDPARTY.DAT"));
  ASSERT_EQ(list, "; modules\r\n" + kEntryLines);
  ASSERT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
  const size_t start = list.find('\n') + 1;
  const std::string entry = list.substr(start, list.find('\r', start) - start);
  ASSERT_EQ(entry, "C:\\LORD\\QUOX.BAT *");
  ASSERT_EQ(RunInDosbox(tree, "call " + entry), 0);
  EXPECT_EQ(ReadFileBytes(tree.Drive("ZEMBREL.OUT")), "ARG= *\r\nCWD=C:\\DOORS\\QUOX\r\n");
}

// A module directory whose name is no DOS 8.3 name: DOS (DOSBox) shows it
// under a made-up short name, so the launcher could never change to it.
// The install refuses it and changes nothing; with long names allowed, the
// launcher it writes shows why.
TEST(LauncherLongNameTest, AModuleDirectoryWithALongNameIsRefusedAndNothingChanges) {
  InstallTree tree("ZembrelQuox");
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), "; modules\r\n");
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is C:\\DOORS\\ZembrelQuox\\."));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  session.Send(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  EXPECT_TRUE(session.ScreenContains("HOLD IT!"));
  EXPECT_TRUE(session.ScreenContains("The directory name ZembrelQuox in C:\\DOORS\\ZembrelQuox\\"));
  EXPECT_TRUE(session.ScreenContains("is longer than 8 characters."));
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Send(Key::kEsc);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), "; modules\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
  EXPECT_FALSE(FileExists(tree.Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(tree.ModuleDir("QUOXCFG.CFG")));
}

TEST(LauncherLongNameTest, InDosTheLauncherOfALongNamedDirectoryNeverReachesIt) {
  if (std::string(QUOX_STANDIN_EXE).empty()) GTEST_SKIP() << "nasm is not installed";
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dosbox is not installed";
  InstallTree tree("ZembrelQuox");
  WriteFileBytes(tree.ModuleDir("ZEMBREL.EXE"), ReadFileBytes(QUOX_STANDIN_EXE));
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), "; modules\r\n");
  ASSERT_NO_FATAL_FAILURE(InstallWithDefaults(tree, {{"QUOXCFG_LONG_NAMES", "1"}}));
  ASSERT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")),
            "@ECHO OFF\r\nC:\r\nCD\\DOORS\\ZembrelQuox\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD");
  RunInDosbox(tree, "call quox.bat *");
  EXPECT_FALSE(FileExists(tree.Drive("ZEMBREL.OUT")))
      << "DOS started the module in a long-named directory";
}

}  // namespace
}  // namespace e2e
