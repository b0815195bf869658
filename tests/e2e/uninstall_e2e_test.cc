// Install, then uninstall with the auto deletion, through the real binary.
#include <gtest/gtest.h>

#include "install_tree.h"

namespace e2e {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// With no CR LF at its end, this text makes the install finish the CLEAN.EXE line before appending
// its call, hence the "\r\n" before the call in the check below.
const std::string kMaintenance = "@ECHO OFF\r\nCLEAN.EXE";  // last line unended
const char* const kModuleFiles[] = {"ZEMBREL.EXE",  "ZEMBREL.DOC",  "FILE_ID.DIZ", "ZEMBREL1.DAT",
                                    "ZEMBREL2.DAT", "ZEMBREL3.DAT", "quoxcfg",     "QUOX.DAT"};

TEST(UninstallE2eTest, RoundTripGivesBackTheHostFilesAndDeletesTheModule) {
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), kMaintenance);
  for (const char* name : kModuleFiles) {
    // Each file holds its own name. quoxcfg is not written, so what the tree keeps there stays
    // intact; the last loop expects to find it.
    if (std::string(name) != "quoxcfg") WriteFileBytes(tree.ModuleDir(name), name);
  }
  InstallWithDefaults(tree);
  // Without these checks, an install that changed nothing would let the later comparisons with the
  // original contents pass.
  ASSERT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  ASSERT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), kMaintenance + "\r\ncall quox.bat /M\r\n");
  ASSERT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);

  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("u");
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  EXPECT_TRUE(session.ScreenContains("  The Zembrel is successfully un-installed."));
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText("Any other key to abort this option:"));
  EXPECT_EQ(session.ForegroundAt(10, 6), 14);  // the "$" between the quotes
  session.Type("$");
  // The files are looked at only after the process has ended, so no deletion can still be under
  // way.
  EXPECT_EQ(session.WaitExit(), 0);

  // The farewell stays on the screen, with a visible cursor.
  EXPECT_TRUE(session.ScreenContains("Deleting \"C:\\DOORS\\QUOX\\zembrel.exe\"....Ok!"));
  EXPECT_TRUE(session.ScreenContains("Deleting \"C:\\LORD\\quox.bat\"....Ok!"));
  EXPECT_TRUE(session.ScreenContains("  ALL DONE.  Goodbye.  <sniff>"));
  EXPECT_TRUE(session.CursorVisible());

  // The host files as they were, except that a line end completes MAINT.BAT.
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules);
  // Taking the call line out of "CLEAN.EXE\r\ncall quox.bat /M\r\n" leaves "CLEAN.EXE\r\n": the
  // line end added by the install stays.
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), kMaintenance + "\r\n");
  EXPECT_FALSE(FileExists(tree.Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(tree.Lord("3RDPARTY.HOL")));
  EXPECT_FALSE(FileExists(tree.Lord("MAINT.HOL")));
  EXPECT_FALSE(FileExists(tree.ModuleDir("QUOXCFG.CFG")));
  for (const char* name : kModuleFiles) {
    // Compares two truth values: false for the seven other names, true for quoxcfg, which must
    // survive the deletion.
    EXPECT_EQ(FileExists(tree.ModuleDir(name)), std::string(name) == "quoxcfg") << name;
  }
  EXPECT_TRUE(FileExists(tree.Lord("LORD.EXE")));
}

}  // namespace
}  // namespace e2e
