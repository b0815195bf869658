#include "setupcheck/setup_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "dosfiles/dos_path.h"
#include "host/io_faults.h"
#include "temp_dir.h"

namespace setupcheck {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

class SetUpCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    dosfiles::InitDriveMap();
    WriteFileBytes(c_.Path("LORD/LORD.EXE"), "MZ");
    WriteFileBytes(c_.Path("LORD/3RDPARTY.DAT"), "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n");
    WriteFileBytes(c_.Path("LORD/IGM.BAT"), "IGM.EXE %1\r\n");
    WriteFileBytes(c_.Path("LORD/IGM.EXE"), "MZ");
  }
  void TearDown() override {
    host::SetFaultHook(nullptr);
    unsetenv("QUOXCFG_DRIVE_C");
    dosfiles::InitDriveMap();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    CheckSetUp("C:\\LORD\\", {}, [&lines](const Finding& f) { lines.push_back(FindingLine(f)); });
    return lines;
  }
  ScopedTempDir c_;
};

TEST_F(SetUpCheckTest, ALauncherThatCannotBeReadIsSaidSoAndNotGuessedAt) {
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  // Root reads every file, so the refusal is made at the file layer's seam.
  host::SetFaultHook([](const host::IoCall& call) {
    const bool launcher = call.op == host::IoOp::kOpen && call.path != nullptr &&
                          std::string_view(call.path).ends_with("/IGM.BAT");
    return launcher ? EACCES : 0;
  });
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         c_.path() + "/LORD/IGM.BAT: unreadable: C:\\LORD\\IGM.BAT (" + c_.path() +
                         "/LORD/IGM.BAT): cannot be read: Permission denied"});
}

// A batch file started again while it runs is followed no deeper, and
// said so; what DOS stands in after that start is not known.
TEST_F(SetUpCheckTest, ACycleOfBatchFilesIsStoppedAndSaid) {
  WriteFileBytes(c_.Path("LORD/IGM.BAT"), "IGM.EXE %1\r\ncall igm.bat %1\r\nIGM.EXE %1\r\n");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << lines[0];
  EXPECT_EQ(lines[0], c_.path() +
                          "/LORD/IGM.BAT:2: note: C:\\LORD\\IGM.BAT is started again while "
                          "it runs: the check follows it no further, so what DOS stands in "
                          "after this line is not known");
  EXPECT_EQ(lines[1],
            c_.path() + "/LORD/IGM.BAT:3: note: IGM.EXE: the current drive is not known here");
}

// For the install's look at its own line: whether DOS reaches line 3, and
// if not, which line keeps it from there.
TEST_F(SetUpCheckTest, WhichLineKeepsDosFromALineOfMaintBat) {
  struct Row {
    const char* maintenance;
    bool reached;
    uint64_t blocker;
  } const rows[] = {
      {"@echo off\r\ncall igm.bat /M\r\ncall quox.bat /M\r\n", true, 0},
      {"@echo off\r\nigm.bat /M\r\ncall quox.bat /M\r\n", false, 2},
      {"goto end\r\nrem\r\ncall quox.bat /M\r\n:end\r\n", false, 1},
      {"goto gone\r\nrem\r\ncall quox.bat /M\r\n", false, 1},
      {"if \"%1\"==\"\" goto end\r\nrem\r\ncall quox.bat /M\r\n:end\r\n", true, 0},
      // A CR alone: what looks like line 3 is part of line 1.
      {"@echo off\rcall igm.bat /M\rcall quox.bat /M\r", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.maintenance);
    WriteFileBytes(c_.Path("LORD/MAINT.BAT"), row.maintenance);
    const Reach reach = MaintenanceReach("C:\\LORD\\", {}, 3);
    EXPECT_EQ(reach.reached, row.reached);
    EXPECT_EQ(reach.blocker, row.blocker) << reach.why;
  }
}

}  // namespace
}  // namespace setupcheck
