// The launcher batch file that an install writes, run for real in a DOS shell
// (DOSBox, headless) the two ways LORD runs it: from the module list with "*"
// and from the maintenance batch file with "/M". A stand-in module program
// records the argument it got and the directory it was started in.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace e2e
