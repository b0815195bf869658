/*
 * Checks what LookUpDosPath reports for drive C laid over a temporary directory: the kind of
 * answer, the host path, the step that failed and the DOS error. The fixture rebuilds the drive
 * map before and after a test, since map and hidden prefix are shared by the whole process.
 */
#include "dosfiles/path_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "dosfiles/dos_path.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

class PathLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(c_.Path("lord/LORD.EXE"), "MZ");
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    InitDriveMap();
  }
  void TearDown() override {
    // A prefix left set would be cut from the host paths that a later test expects whole.
    ShowHostPathsWithout("");
    unsetenv("QUOXCFG_DRIVE_C");
    InitDriveMap();
  }
  ScopedTempDir c_;
};

TEST_F(PathLookupTest, SaysWhereANameLeadsAndWhichStepFound) {
  const std::string c = c_.path();
  struct Row {
    const char* name;
    PathLookup::Result result;
    std::string host_path, where;
    int dos_error;
  } const rows[] = {
      {"C:\\LORD\\LORD.EXE", PathLookup::kFound, c + "/lord/LORD.EXE", "", 0},
      {"c:/lord/", PathLookup::kFound, c + "/lord", "", 0},
      // The directory without its backslash, as plain concatenation makes it.
      {"C:\\LORDLORD.EXE", PathLookup::kNoFile, c + "/LORDLORD.EXE", c + "/LORDLORD.EXE", 2},
      {"C:\\NOPE\\LORD.EXE", PathLookup::kNoDirectory, c + "/NOPE/LORD.EXE", c + "/NOPE", 3},
      {"C:\\NOPE\\", PathLookup::kNoDirectory, c + "/NOPE", c + "/NOPE", 3},
      {"C:\\LORD\\LORD.EXE\\X", PathLookup::kNotADirectory, c + "/lord/LORD.EXE/X",
       c + "/lord/LORD.EXE", 3},
      {"D:\\LORD\\LORD.EXE", PathLookup::kUnmappedDrive, "", "", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PathLookup lookup = LookUpDosPath(row.name);
    EXPECT_EQ(lookup.result, row.result);
    EXPECT_EQ(lookup.host_path, row.host_path);
    EXPECT_EQ(lookup.where, row.where);
    EXPECT_EQ(lookup.failure.dos_error, row.dos_error);
  }
  EXPECT_EQ(LookUpDosPath("d:\\X").drive, 'D');
}

TEST_F(PathLookupTest, ADryRunsScratchPrefixIsNotShown) {
  ShowHostPathsWithout("/tmp/scratch/host");
  EXPECT_EQ(ShownHostPath("/tmp/scratch/host/srv/dos/c"), "/srv/dos/c");
  // The prefix is matched with a slash after it, so hostile, which merely begins with host, stays
  // whole.
  EXPECT_EQ(ShownHostPath("/tmp/scratch/hostile"), "/tmp/scratch/hostile");
  ShowHostPathsWithout(c_.path());
  EXPECT_EQ(LookUpDosPath("C:\\LORD\\").host_path, "/lord");
}

}  // namespace
}  // namespace dosfiles
