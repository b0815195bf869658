/*
 * Checks how DOS names turn into host paths and back, against real files in a temporary directory
 * tree. The drive map is state shared by the whole process: it is built from environment variables
 * and the working directory, so the fixture's helpers change one of these and then call
 * InitDriveMap to make the change count. Resolve turns each look-up into one string, a host path
 * or "error N", which lets tables of names and plain comparisons cover successes and failures
 * alike. Errno translation is tested on its own, without the fixture.
 */
#include "dosfiles/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "dosfiles/failures.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::MakeDirs;
using testing_support::ScopedTempDir;
using testing_support::ScopedWorkingDirectory;
using testing_support::WriteFileBytes;

// Both spellings of each letter go, since a lower-case variable maps a drive too: one left by
// Map('d', ...) would otherwise reach the next test.
void ClearDriveVariables() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    unsetenv((std::string("QUOXCFG_DRIVE_") + letter).c_str());
    unsetenv((std::string("QUOXCFG_DRIVE_") + static_cast<char>(letter - 'A' + 'a')).c_str());
  }
}

// A small drive C: with mixed-case names, as an operator's LORD tree has.
class DosPathTest : public ::testing::Test {
 protected:
  // Case/readme and Case/README must be two files, so the temporary directory has to be on a file
  // system that tells case apart. The variables are cleared first so that a drive set in the
  // caller's environment cannot join the map.
  void SetUp() override {
    ClearDriveVariables();
    WriteFileBytes(c_.Path("Lord/Bar.txt"), "x");
    WriteFileBytes(c_.Path("Lord/3RDPARTY.DAT"), "x");
    MakeDirs(c_.Path("Lord/sub"));
    WriteFileBytes(c_.Path("Case/readme"), "lower");
    WriteFileBytes(c_.Path("Case/README"), "upper");
    Map('C', c_.path());
  }
  // Runs before the members are destroyed, so the shared map stops pointing into the temporary
  // tree before that tree goes. It also undoes a configured or mirrored map, which clearing
  // variables alone would not.
  void TearDown() override {
    ClearDriveVariables();
    InitDriveMap();
  }

  // The whole environment is read again, so letters mapped earlier stay mapped through their
  // variables: after Map('d', ...) the fixture's C: is still there.
  void Map(char letter, const std::string& root) {
    setenv((std::string("QUOXCFG_DRIVE_") + letter).c_str(), root.c_str(), 1);
    InitDriveMap();
  }
  // The map takes its current drive and directory only when it is initialised, hence the second
  // step. A failed ASSERT_TRUE leaves just this helper; the calling test runs on.
  void ChangeDir(const std::string& path) {
    ASSERT_TRUE(cwd_.ChangeTo(path));
    InitDriveMap();
  }
  std::string Resolve(std::string_view name, PathUse use = PathUse::kExisting) {
    std::string host;
    const Failure failure = ResolveDosPath(name, use, &host);
    return !failure ? host : "error " + std::to_string(failure.dos_error);
  }

  // Declared before cwd_ and so destroyed after it: tests move the working directory into this
  // tree.
  ScopedTempDir c_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(DosPathTest, ResolvesNamesOnAMappedDrive) {
  struct Row {
    const char* dos_name;
    PathUse use;
    std::string expected;
  };
  // An existing entry keeps its host spelling even with kNewName (bar.txt gives Bar.txt); only a
  // missing last name is put in upper case. The errors tell where a walk stopped: 2 for the last
  // component, 3 for the drive or anything on the way, such as BAR.TXT used as a directory.
  const Row rows[] = {
      {"C:\\LORD\\BAR.TXT", PathUse::kExisting, c_.Path("Lord/Bar.txt")},
      {"c:/lord/bar.txt", PathUse::kExisting, c_.Path("Lord/Bar.txt")},
      {"C:\\Lord\\\\Bar.txt", PathUse::kExisting, c_.Path("Lord/Bar.txt")},
      {"C:\\LORD\\", PathUse::kExisting, c_.Path("Lord")},
      {"C:\\", PathUse::kExisting, c_.path()},
      {"C:\\..\\..\\LORD\\BAR.TXT", PathUse::kExisting, c_.Path("Lord/Bar.txt")},
      {"C:\\LORD\\.\\SUB\\..\\3rdparty.dat", PathUse::kExisting, c_.Path("Lord/3RDPARTY.DAT")},
      {"C:\\LORD\\quox.bat", PathUse::kNewName, c_.Path("Lord/QUOX.BAT")},
      {"C:\\LORD\\bar.txt", PathUse::kNewName, c_.Path("Lord/Bar.txt")},
      {"C:\\LORD\\QUOX.BAT", PathUse::kExisting, "error 2"},
      {"C:\\NOPE\\BAR.TXT", PathUse::kExisting, "error 3"},
      {"C:\\NOPE\\QUOX.BAT", PathUse::kNewName, "error 3"},
      {"C:\\LORD\\BAR.TXT\\X", PathUse::kNewName, "error 3"},
      {"Q:\\LORD\\BAR.TXT", PathUse::kExisting, "error 3"},
      {"1:\\LORD", PathUse::kExisting, "error 3"},
      {"", PathUse::kExisting, "error 2"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Resolve(row.dos_name, row.use), row.expected) << row.dos_name;
}

// The length is given because a plain literal would end at the NUL: 15 bytes up to BAR.TXT, the
// NUL and 4 for .EXE make 20. Cut at the NUL, the name would find Bar.txt.
TEST_F(DosPathTest, ANameWithANulInsideIsRefused) {
  EXPECT_EQ(Resolve(std::string_view("C:\\LORD\\BAR.TXT\0.EXE", 20)), "error 3");
}

TEST_F(DosPathTest, AnExactSpellingWinsOverOtherCases) {
  EXPECT_EQ(Resolve("C:\\CASE\\readme"), c_.Path("Case/readme"));
  EXPECT_EQ(Resolve("C:\\CASE\\README"), c_.Path("Case/README"));
  // No exact match: the same spelling every time, whatever the directory order.
  EXPECT_EQ(Resolve("C:\\case\\ReadMe"), c_.Path("Case/README"));
}

// 200 characters are far beyond DOS's 8.3 form but still within the usual host limit of 255 bytes.
TEST_F(DosPathTest, NamesAreNeverCutShort) {
  std::string long_name(200, 'a');
  WriteFileBytes(c_.Path("Lord/" + long_name), "x");
  EXPECT_EQ(Resolve("C:\\LORD\\" + std::string(200, 'A')), c_.Path("Lord/" + long_name));
}

// Byte 82h is é and 81h is ü in code page 437. The literals are split before "ber" and "BER"
// because b and e are hex digits, which the \x escape would take in.
TEST_F(DosPathTest, CodePage437NamesMeetUtf8HostNames) {
  WriteFileBytes(c_.Path("Lord/Caf\xC3\xA9.txt"), "x");  // "Café.txt"
  EXPECT_EQ(Resolve("C:\\LORD\\CAF\x82.TXT"), c_.Path("Lord/Caf\xC3\xA9.txt"));
  // Only ASCII letters change case in a new name.
  EXPECT_EQ(Resolve("C:\\LORD\\\x81"
                    "ber",
                    PathUse::kNewName),
            c_.Path("Lord/\xC3\xBC"
                    "BER"));
  EXPECT_EQ(HostToDosPath(c_.Path("Lord/Caf\xC3\xA9.txt")), "C:\\Lord\\Caf\x82.txt");
  // A host name without a code page 437 form is not matched and has no DOS path.
  WriteFileBytes(c_.Path("Lord/\xE6\x97\xA5.txt"), "x");
  EXPECT_EQ(HostToDosPath(c_.Path("Lord/\xE6\x97\xA5.txt")), "");
}

TEST_F(DosPathTest, RelativeNamesStartInTheWorkingDirectory) {
  ChangeDir(c_.Path("Lord/sub"));
  EXPECT_EQ(Resolve("..\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(Resolve("C:..\\bar.txt"), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(Resolve("\\LORD\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(Resolve("new.cfg", PathUse::kNewName), c_.Path("Lord/sub/NEW.CFG"));
}

// Lord/sub lies under both C: and D:, and the longer root makes D: the current drive with \sub as
// its directory.
TEST_F(DosPathTest, TheLongestMappedRootGivesTheDrive) {
  Map('d', c_.Path("Lord"));  // a lower-case letter in the variable is accepted too
  ChangeDir(c_.Path("Lord/sub"));
  EXPECT_EQ(Resolve("..\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(Resolve("\\BAR.TXT"), c_.Path("Lord/Bar.txt"));        // rooted on the current drive D:
  EXPECT_EQ(Resolve("d:\\..\\BAR.TXT"), c_.Path("Lord/Bar.txt"));  // never above D:'s root
  EXPECT_EQ(HostToDosPath(c_.Path("Lord/sub")), "D:\\sub");
  EXPECT_EQ(HostToDosPath(c_.Path("Case/readme")), "C:\\Case\\readme");
  EXPECT_EQ(HostToDosPath(c_.path()), "C:\\");
}

TEST_F(DosPathTest, ARelativeDriveSettingIsTakenAgainstTheStartDirectory) {
  ChangeDir(c_.path());
  Map('E', "Lord");
  EXPECT_EQ(Resolve("E:\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
}

// Nothing is mapped without a setting: C: is no longer the host root by
// default, only when a variable says so.
TEST_F(DosPathTest, WithoutSettingsNoDriveIsThereAndTheHostRootOnlyOnPurpose) {
  ClearDriveVariables();
  EXPECT_TRUE(InitDriveMap().empty());
  EXPECT_TRUE(NoDriveIsMapped());
  // The absolute host path serves as the DOS name, its slashes being separators: the same name
  // fails now and succeeds once C: is the host root.
  EXPECT_EQ(Resolve("C:" + std::string(c_.Path("Lord/BAR.TXT"))), "error 3");
  EXPECT_EQ(HostToDosPath("/usr/bin"), "");
  Map('C', "/");
  EXPECT_FALSE(NoDriveIsMapped());
  EXPECT_EQ(Resolve("C:" + std::string(c_.Path("Lord/BAR.TXT"))), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(HostToDosPath("/usr//bin/"), "C:\\usr\\bin");
  EXPECT_EQ(HostToDosPath("relative/path"), "");
}

// A variable that names no directory maps nothing, and says so where a name
// on that drive is looked for.
TEST_F(DosPathTest, AVariableNamingNoDirectoryLeavesItsLetterUnmappedWithANote) {
  setenv("QUOXCFG_DRIVE_D", c_.Path("nope").c_str(), 1);
  // A regular file is no directory either, so E: gets the second note.
  setenv("QUOXCFG_DRIVE_E", c_.Path("Lord/Bar.txt").c_str(), 1);
  const std::vector<std::string> notes = InitDriveMap();
  const std::string d_note = "QUOXCFG_DRIVE_D=" + c_.Path("nope") +
                             ": there is no such directory, so drive D: is not mapped";
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], d_note);
  EXPECT_EQ(UnmappedBecause('d'), d_note);
  EXPECT_EQ(UnmappedBecause('C'), "");
  EXPECT_EQ(UnmappedDriveNotes(), notes);
  EXPECT_EQ(Resolve("D:\\"), "error 3");
  EXPECT_EQ(Resolve("C:\\LORD\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
}

// With no current drive, a leading backslash has no root to start from, while a plain name still
// has the directory itself.
TEST_F(DosPathTest, AWorkingDirectoryUnderNoDriveServesRelativeNamesOnly) {
  Map('C', c_.Path("Lord"));
  ChangeDir(c_.Path("Case"));
  EXPECT_EQ(Resolve("readme"), c_.Path("Case/readme"));
  EXPECT_EQ(Resolve("\\readme"), "error 3");
  EXPECT_EQ(HostToDosPath(c_.Path("Case/readme")), "");
}

// The step matters as well as the errno: EIO is 101 when writing but 100 when reading.
TEST(DosErrorTest, HostErrorsBecomeDosNumbers) {
  struct Row {
    int error_number;
    IoStep step;
    int expected;
  };
  const Row rows[] = {
      {ENOENT, IoStep::kOpen, 2}, {ENOTDIR, IoStep::kOpen, 3},   {EMFILE, IoStep::kOpen, 4},
      {EACCES, IoStep::kOpen, 5}, {EROFS, IoStep::kWrite, 5},    {EISDIR, IoStep::kOpen, 5},
      {EBUSY, IoStep::kOpen, 5},  {ENOSPC, IoStep::kWrite, 101}, {EIO, IoStep::kWrite, 101},
      {EIO, IoStep::kRead, 100},  {EDQUOT, IoStep::kWrite, 101},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(host::DosErrorFromErrno(row.error_number, row.step), row.expected)
        << row.error_number;
  }
}

}  // namespace
}  // namespace dosfiles

namespace dosfiles {
namespace {

TEST_F(DosPathTest, AConfigurationMapsDrivesAndAVariableWinsForItsLetter) {
  ScopedTempDir d;
  DriveRoots configured;
  // Would fail the look-up below if it won over the variable.
  configured['C' - 'A'].host_dir = "/nowhere";
  configured['D' - 'A'].host_dir = d.path();
  configured['E' - 'A'].unmapped_because = "dosbox.conf:4: drive E: is a disk image";
  InitDriveMap(&configured);  // QUOXCFG_DRIVE_C is set by the fixture
  EXPECT_EQ(Resolve("C:\\LORD\\BAR.TXT"), c_.Path("Lord/Bar.txt"));
  EXPECT_EQ(DriveRoot('d'), d.path());
  EXPECT_EQ(UnmappedBecause('E'), "dosbox.conf:4: drive E: is a disk image");

  ClearDriveVariables();
  DriveRoots only_d;
  only_d['D' - 'A'].host_dir = d.path();
  InitDriveMap(&only_d);
  // With a configuration, C: is where it says: here nowhere.
  EXPECT_EQ(Resolve("C:\\"), "error 3");
  EXPECT_FALSE(NoDriveIsMapped());
}

// The prefix goes before the full host path: with the tree at /tmp/a and the mirror at /tmp/b,
// Bar.txt is looked for at /tmp/b/tmp/a/Lord/Bar.txt. ChangeDir must come first, as it builds the
// map anew.
TEST_F(DosPathTest, AMirroredMapLeadsTheSameNamesBelowItsPrefix) {
  ScopedTempDir mirror;
  ChangeDir(c_.Path("Lord"));
  WriteFileBytes(mirror.Path(c_.Path("Lord/Bar.txt").substr(1)), "copy");
  MirrorDriveMap(mirror.path());
  EXPECT_EQ(Resolve("C:\\LORD\\BAR.TXT"), mirror.Path(c_.Path("Lord/Bar.txt").substr(1)));
  EXPECT_EQ(Resolve("bar.txt"), mirror.Path(c_.Path("Lord/Bar.txt").substr(1)));
  EXPECT_EQ(Resolve("C:\\LORD\\3RDPARTY.DAT"), "error 2");  // only what was copied is there
}

}  // namespace
}  // namespace dosfiles
