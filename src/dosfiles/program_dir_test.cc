#include "dosfiles/program_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "dosfiles/dos_path.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

TEST(ProgramDirTest, TheDirectoryIsCutAtTheLastBackslash) {
  struct Row {
    const char* path;
    const char* directory;
  };
  const Row rows[] = {
      {"C:\\LORD\\QUOXCFG.EXE", "C:\\LORD\\"},
      {"C:\\QUOXCFG.EXE", "C:\\"},
      {"C:\\LORD\\QCFG.EXE", "C:\\LORD\\"},  // a shorter name does not eat the directory
      {"C:\\Door Games\\Zembrel\\quoxcfg", "C:\\Door Games\\Zembrel\\"},
      {"", "\\"},
      {"QUOXCFG.EXE", "\\"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DirectoryOfProgramPath(row.path), row.directory) << row.path;
}

class ProgramDirectoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetProgramPathForTest("");
    unsetenv("QUOXCFG_DRIVE_C");
    InitDriveMap();
  }
  ScopedTempDir c_;
};

TEST_F(ProgramDirectoryTest, TheRealDirectoryOfTheBinaryIsShownThroughTheDriveMap) {
  setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
  InitDriveMap();
  WriteFileBytes(c_.Path("Zembrel/quoxcfg"), "");
  testing_support::MakeDirs(c_.Path("bin"));
  ASSERT_EQ(symlink(c_.Path("Zembrel/quoxcfg").c_str(), c_.Path("bin/qcfg").c_str()), 0);
  SetProgramPathForTest(c_.Path("Zembrel/quoxcfg"));
  EXPECT_EQ(ProgramDirectory(), "C:\\Zembrel\\");
  SetProgramPathForTest(c_.Path("bin/qcfg"));  // links are followed to the real file
  EXPECT_EQ(ProgramDirectory(), "C:\\Zembrel\\");
}

TEST_F(ProgramDirectoryTest, AnUnusableDirectoryIsRefusedWithItsReason) {
  setenv("QUOXCFG_DRIVE_C", c_.Path("C").c_str(), 1);
  InitDriveMap();
  struct Row {
    const char* binary;  // below the temporary directory
    const char* reason;  // a part of the message; "" when usable
  } const rows[] = {
      {"C/Zembrel/quoxcfg", ""},
      {"elsewhere/quoxcfg", "QUOXCFG_DRIVE_<letter>="},
      {"C/Zembrel\u20ac/quoxcfg", "no DOS form"},  // the euro sign is not in code page 437
  };
  for (const Row& row : rows) {
    WriteFileBytes(c_.Path(row.binary), "");
    SetProgramPathForTest(c_.Path(row.binary));
    std::string problem = ProgramDirectoryProblem();
    if (*row.reason == '\0') {
      EXPECT_EQ(problem, "") << row.binary;
    } else {
      EXPECT_NE(problem.find(row.reason), std::string::npos) << row.binary << ": " << problem;
    }
  }
}

TEST_F(ProgramDirectoryTest, TheRunningTestBinaryHasADirectoryOnDriveC) {
  InitDriveMap();
  std::string directory = ProgramDirectory().str();
  EXPECT_EQ(directory.substr(0, 3), "C:\\");
  EXPECT_EQ(directory.back(), '\\');
  EXPECT_NE(directory.find("dosfiles"), std::string::npos) << directory;
}

}  // namespace
}  // namespace dosfiles
