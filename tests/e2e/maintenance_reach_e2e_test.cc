// The install's look at what DOS will do with what it wrote, through the
// real binary, and DOS itself (DOSBox, headless) running MAINT.BAT with a
// stand-in module program assembled with nasm: a batch file started
// without CALL before our call keeps DOS from it; the install says which
// line and how to mend it, and once mended by hand our maintenance runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_fixtures.h"

namespace e2e {
namespace {

// Other modules' maintenance, each leaving a mark on drive C:.
const std::string kArena = "@ECHO OFF\r\nECHO arena > C:\\ARENA.OUT\r\n";
const std::string kTavern = "@ECHO OFF\r\nECHO tavern > C:\\TAVERN.OUT\r\n";
const std::string kBlocked = "call arena.bat /M\r\ntavern.bat /M\r\n";
// On the screen, broken at blanks.
const std::string kStopLine =
    "  ** C:\\LORD\\MAINT.BAT line 2, tavern.bat /M, starts a batch file without CALL,\n"
    "     and DOS never comes back from it, so it never reaches line 3, the call of\n"
    "     The Zembrel's maintenance; write there: call tavern.bat /M\n";

class MaintenanceReachTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteSample(tree_);
    WriteFileBytes(tree_.Lord("ARENA.BAT"), kArena);
    WriteFileBytes(tree_.Lord("TAVERN.BAT"), kTavern);
    WriteFileBytes(tree_.Lord("MAINT.BAT"), kBlocked);
  }

  // Runs MAINT.BAT in DOSBox from C:\LORD\ as LORD's maintenance does; false
  // (the test then skips) where DOSBox or nasm is missing.
  bool RunMaintenanceInDos() {
    if (std::string(QUOX_STANDIN_EXE).empty() ||
        std::system("command -v dosbox >/dev/null 2>&1") != 0)
      return false;
    WriteFileBytes(tree_.ModuleDir("ZEMBREL.EXE"), ReadFileBytes(QUOX_STANDIN_EXE));
    for (const char* mark : {"ARENA.OUT", "TAVERN.OUT", "ZEMBREL.OUT"})
      ::unlink(tree_.Drive(mark).c_str());
    const std::string line = std::string("'") + QUOX_DOSBOX_RUNNER + "' '" + tree_.Drive("") +
                             "' LORD 'call maint.bat' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return true;
  }
  bool Marked(const char* mark) const { return FileExists(tree_.Drive(mark)); }

  InstallTree tree_;
};

TEST_F(MaintenanceReachTest, TheInstallSaysWhichLineStopsDosAndOnceMendedOurCallRuns) {
  const CliRun run = RunCli(InTree(tree_, {"install", "--no-announce"}));
  EXPECT_EQ(run.exit_code, 20) << Describe(run);
  EXPECT_NE(run.out.find(InstallTranscript('N') + "\n" + kStopLine), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "quoxcfg: installed, but DOS would not run all of it: C:\\LORD\\MAINT.BAT (" +
                tree_.Lord("MAINT.BAT") +
                ") line 2, tavern.bat /M, starts a batch file without CALL, and DOS never comes "
                "back from it, so it never reaches line 3, the call of The Zembrel's "
                "maintenance; write there: call tavern.bat /M\n");
  // Every step was done, and no other module's line changed.
  EXPECT_EQ(ReadFileBytes(tree_.Lord("MAINT.BAT")), kBlocked + "call quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree_.Lord("QUOX.BAT")), kLauncher);

  if (!RunMaintenanceInDos()) GTEST_SKIP() << "no DOSBox or nasm: MAINT.BAT is not run in DOS";
  EXPECT_TRUE(Marked("ARENA.OUT"));
  EXPECT_TRUE(Marked("TAVERN.OUT"));
  EXPECT_FALSE(Marked("ZEMBREL.OUT")) << "DOS came back from a batch file started without CALL";

  WriteFileBytes(tree_.Lord("MAINT.BAT"),
                 "call arena.bat /M\r\ncall tavern.bat /M\r\ncall quox.bat /M\r\n");
  ASSERT_TRUE(RunMaintenanceInDos());
  EXPECT_TRUE(Marked("TAVERN.OUT"));
  EXPECT_EQ(ReadFileBytes(tree_.Drive("ZEMBREL.OUT")), "ARG= /M\r\nCWD=C:\\DOORS\\QUOX\r\n");
}

// Where nothing stops DOS, the install ends as it always did.
TEST_F(MaintenanceReachTest, WithEveryLineCalledTheInstallIsDone) {
  WriteFileBytes(tree_.Lord("MAINT.BAT"), "call arena.bat /M\r\ncall tavern.bat /M\r\n");
  const CliRun run = RunCli(InTree(tree_, {"install", "--no-announce"}));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.out, InstallTranscript('N'));
  EXPECT_EQ(run.err, "");
}

// The menu says it on a line of its own below the original's texts.
TEST_F(MaintenanceReachTest, TheMenuShowsTheLineThatStopsDos) {
  InstallWithDefaults(tree_, {}, [](const PtySession& session) {
    EXPECT_TRUE(session.ScreenContains("Successfully installed The Zembrel."));
    EXPECT_TRUE(session.ScreenContains("  ** C:\\LORD\\MAINT.BAT line 2, tavern.bat /M, starts a"));
    EXPECT_TRUE(
        session.ScreenContains("     The Zembrel's maintenance; write there: call tavern.bat /M"));
  });
  EXPECT_EQ(ReadFileBytes(tree_.Lord("MAINT.BAT")), kBlocked + "call quox.bat /M\r\n");
}

}  // namespace
}  // namespace e2e
