/*
 * Runs FindUnreached on a throwaway C: drive and compares its findings as strings. The fixture
 * lays down a module list, our launcher and two neighbouring batch files; each case then writes
 * its own MAINT.BAT through Found. The drive map is shared by the whole process, so it is set up
 * and put back around each test.
 */
#include "setupcheck/maintenance_reach.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dosfiles/dos_path.h"
#include "temp_dir.h"

namespace setupcheck {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// An installed module in C:\LORD\, among other modules with maintenance of
// their own: what stops DOS before our call, or where our launcher is not.
class MaintenanceReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    dosfiles::InitDriveMap();
    WriteFileBytes(c_.Path("LORD/3RDPARTY.DAT"), "C:\\LORD\\QUOX.BAT *\r\nThe Zembrel.\r\n");
    WriteFileBytes(c_.Path("LORD/QUOX.BAT"), "@ECHO OFF\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\n");
    // Real batch files, so that a line starting one without CALL ends the walk there.
    for (const char* name : {"ARENA.BAT", "TAVERN.BAT"})
      WriteFileBytes(c_.Path(std::string("LORD/") + name), "REM its maintenance\r\n");
  }
  void TearDown() override {
    unsetenv("QUOXCFG_DRIVE_C");
    dosfiles::InitDriveMap();
  }
  // Each finding as "FILE:LINE: TEXT | FIX".
  std::vector<std::string> Found(const std::string& maintenance) {
    WriteFileBytes(c_.Path("LORD/MAINT.BAT"), maintenance);
    std::vector<std::string> lines;
    // The reason (why) is left out, so rewording it breaks no test; a finding without a fix ends
    // in " | ".
    for (const installer::Unreached& u : FindUnreached("C:\\LORD\\", {}))
      lines.push_back(u.file + ":" + std::to_string(u.line) + ": " + u.text + " | " + u.fix);
    return lines;
  }
  ScopedTempDir c_;
};

TEST_F(MaintenanceReachTest, ABatchFileStartedWithoutCallBeforeOursIsNamedWithItsFix) {
  struct Row {
    const char* what;
    std::string maintenance;
    std::vector<std::string> found;
  } rows[] = {
      {"every line called", "call arena.bat /M\r\ncall tavern.bat /M\r\ncall quox.bat /M\r\n", {}},
      {"a batch file without CALL before ours",
       "call arena.bat /M\r\ntavern.bat /M\r\ncall quox.bat /M\r\n",
       {"C:\\LORD\\MAINT.BAT:2: tavern.bat /M | call tavern.bat /M"}},
      {"the first of two",
       "@arena.bat /M\r\ntavern.bat /M\r\ncall quox.bat /M\r\n",
       {"C:\\LORD\\MAINT.BAT:1: @arena.bat /M | @call arena.bat /M"}},
      {"after ours: DOS reaches ours", "call quox.bat /M\r\ntavern.bat /M\r\n", {}},
      {"a program that is no batch file", "CLEAN.EXE\r\ncall quox.bat /M\r\n", {}},
      {"our launcher where DOS does not stand then",
       "CD \\DOORS\r\ncall quox.bat /M\r\n",
       {"C:\\LORD\\MAINT.BAT:2: call quox.bat /M | "}},
      {"no call of ours", "tavern.bat /M\r\n", {}},
  };
  // Lets the row's CD succeed, so that quox.bat is looked for in C:\DOORS and not found.
  testing_support::MakeDirs(c_.Path("DOORS"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Found(row.maintenance), row.found);
  }
}

TEST_F(MaintenanceReachTest, OurEntrysLauncherNotWhereLordRunsItIsNamed) {
  WriteFileBytes(c_.Path("LORD/3RDPARTY.DAT"), "; ours\r\nLORD\\QUOX.BAT *\r\nThe Zembrel.\r\n");
  EXPECT_EQ(Found("call quox.bat /M\r\n"),
            std::vector<std::string>{"C:\\LORD\\3RDPARTY.DAT:2: LORD\\QUOX.BAT * | "});
}

}  // namespace
}  // namespace setupcheck
