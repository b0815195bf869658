/*
 * Checks how the module directory is chosen and turned into a DOS path, and what the operator is
 * told when it cannot be used. The tests lay out small trees in a temporary directory, map drive C
 * onto them, and steer the search by the program path, the named directory and the working
 * directory. The drive map must be rebuilt after its variable changes.
 */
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

class ProgramDirectoryTest : public ::testing::Test {
 protected:
  // The program path and the named directory are globals, and empty strings put the search back to
  // its own findings. The variable goes first, so that the rebuilt map no longer has this test's
  // drive.
  void TearDown() override {
    SetProgramPathForTest("");
    SetModuleDirectory("");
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
  // Were the link not followed, cutting the name at its last slash would give C:\bin instead.
  SetProgramPathForTest(c_.Path("bin/qcfg"));  // links are followed to the real file
  EXPECT_EQ(ProgramDirectory(), "C:\\Zembrel\\");
}

TEST_F(ProgramDirectoryTest, AnUnusableDirectoryIsRefusedWithItsReason) {
  testing_support::MakeDirs(c_.Path("C"));
  setenv("QUOXCFG_DRIVE_C", c_.Path("C").c_str(), 1);
  InitDriveMap();
  // In the last row the directory itself gets no DOS path, but the one above it is the root of C,
  // so the message blames the name and not the drive map.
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
    // Searching for an empty reason would succeed in any message, so a usable directory needs a
    // comparison of its own.
    if (*row.reason == '\0') {
      EXPECT_EQ(problem, "") << row.binary;
    } else {
      EXPECT_NE(problem.find(row.reason), std::string::npos) << row.binary << ": " << problem;
    }
  }
}

// Installed on the PATH, the program is started from the module's directory;
// kept in the module's directory, it is found where it lies.
TEST_F(ProgramDirectoryTest, TheModuleDirectoryIsTheOneNamedElseTheFirstHoldingTheModule) {
  setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
  InitDriveMap();
  WriteFileBytes(c_.Path("BIN/quoxcfg"), "");
  WriteFileBytes(c_.Path("QUOX/zembrel.exe"), "MZ");  // any case of letters
  WriteFileBytes(c_.Path("KEPT/quoxcfg"), "");
  WriteFileBytes(c_.Path("KEPT/ZEMBREL.EXE"), "MZ");
  testing_support::MakeDirs(c_.Path("EMPTY/Zembrel.EXE"));  // a directory is no program
  // BIN holds no module program, so the first row falls to the working directory and the third,
  // where that fails too, back to BIN. The last row shows that a named directory wins even without
  // the program in it.
  struct Row {
    const char* binary;
    const char* cwd;
    const char* named;  // --module-dir; "" for none
    const char* module_dir;
  } const rows[] = {
      {"BIN/quoxcfg", "QUOX", "", "C:\\QUOX\\"},
      {"KEPT/quoxcfg", "QUOX", "", "C:\\KEPT\\"},
      {"BIN/quoxcfg", "EMPTY", "", "C:\\BIN\\"},
      {"BIN/quoxcfg", "QUOX", "EMPTY", "C:\\EMPTY\\"},
  };
  testing_support::ScopedWorkingDirectory cwd;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.binary) + " in " + row.cwd + ", named " + row.named);
    // The working directory is part of the key of the remembered search, so moving there is enough
    // to have it made again.
    ASSERT_TRUE(cwd.ChangeTo(c_.Path(row.cwd)));
    SetProgramPathForTest(c_.Path(row.binary));
    SetModuleDirectory(*row.named == '\0' ? "" : c_.Path(row.named));
    EXPECT_EQ(ProgramDirectory(), row.module_dir);
    EXPECT_EQ(ProgramDirectoryProblem(), "");
  }
}

TEST_F(ProgramDirectoryTest, OffTheDrivesWithoutTheModuleBothPlacesAndEveryWayOutAreNamed) {
  testing_support::MakeDirs(c_.Path("C"));
  setenv("QUOXCFG_DRIVE_C", c_.Path("C").c_str(), 1);
  InitDriveMap();
  WriteFileBytes(c_.Path("usr/bin/quoxcfg"), "");
  testing_support::MakeDirs(c_.Path("C/home"));
  // This directory is on drive C but lacks the module program, so the program's directory is still
  // the one taken, and it lies outside the drive.
  testing_support::ScopedWorkingDirectory cwd(c_.Path("C/home"));
  SetProgramPathForTest(c_.Path("usr/bin/quoxcfg"));
  EXPECT_EQ(ProgramDirectoryProblem(),
            "the program's directory " + c_.Path("usr/bin/") +
                " is on no DOS drive, and neither it nor the working directory " +
                c_.Path("C/home/") +
                " holds Zembrel.EXE; start quoxcfg in the module's directory, map its drive with "
                "QUOXCFG_DRIVE_<letter>=<host directory> or --dosbox-conf FILE, or name the "
                "module directory with --module-dir DIR (QUOXCFG_MODULE_DIR)");
}

TEST_F(ProgramDirectoryTest, TheRunningTestBinaryHasADirectoryOnDriveC) {
  // With the host's root as drive C, the real executable has a DOS path wherever the build put it,
  // provided its names have a DOS form.
  setenv("QUOXCFG_DRIVE_C", "/", 1);
  InitDriveMap();
  std::string directory = ProgramDirectory().str();
  EXPECT_EQ(directory.substr(0, 3), "C:\\");
  EXPECT_EQ(directory.back(), '\\');
  EXPECT_NE(directory.find("dosfiles"), std::string::npos) << directory;
}

}  // namespace
}  // namespace dosfiles
