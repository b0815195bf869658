// The module among other modules, through the real binary: a LORD's module
// list and maintenance batch file hold other modules' lines, some of which
// mention quox.bat. An install and an uninstall give every such file back
// byte for byte; the module's own lines, in every form ever written, go.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixtures.h"

namespace e2e {
namespace {

const std::string kMaintenance = "@ECHO OFF\r\ncall arena.bat /M\r\n";

struct Neighbours {
  const char* name;
  std::string list;
  std::string maintenance;
};

// Lists that hold nothing of the module's: after an install and an
// uninstall both files are as they were, and before the install the status
// says not installed.
TEST(NeighboursE2eTest, AnInstallAndAnUninstallGiveOtherModulesLinesBackByteForByte) {
  const Neighbours rows[] = {
      {"a comment naming quox.bat before another entry",
       "; quox.bat = The Zembrel, added 2019\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n", kMaintenance},
      {"BIGQUOX.BAT", "C:\\LORD\\BIGQUOX.BAT *\r\nBig Quox.\r\n", "call bigquox.bat /M\r\n"},
      {"SQUOX.BAT", "SQUOX.BAT *\r\nSquox.\r\n", "@ECHO OFF\r\ncall squox.bat /M\r\n"},
      {"C:\\QUOX.BAT.OLD", "C:\\QUOX.BAT.OLD *\r\nThe old one.\r\n", kMaintenance},
      {"a text line mentioning quox.bat",
       "C:\\LORD\\IGM.BAT *\r\nneeds quox.bat first!\r\nC:\\LORD\\TWO.BAT *\r\nTwo.\r\n",
       "REM quox.bat is The Zembrel's\r\necho quox.bat\r\n"},
      {"a launcher line of ours as another entry's text",
       "C:\\LORD\\IGM.BAT *\r\nC:\\LORD\\QUOX.BAT *\r\n", kMaintenance},
  };
  for (const Neighbours& row : rows) {
    SCOPED_TRACE(row.name);
    InstallTree tree;
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), row.list);
    WriteFileBytes(tree.Lord("MAINT.BAT"), row.maintenance);
    const CliRun status = RunCli(InTree(tree, {"status"}));
    EXPECT_EQ(status.exit_code, 11) << Describe(status);
    const CliRun install = RunCli(InTree(tree, {"install", "--no-announce"}));
    ASSERT_EQ(install.exit_code, 0) << Describe(install);
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), row.list + kEntryLines);
    EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), row.maintenance + "call quox.bat /M\r\n");
    const CliRun uninstall = RunCli(InTree(tree, {"uninstall"}));
    ASSERT_EQ(uninstall.exit_code, 0) << Describe(uninstall);
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), row.list);
    EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), row.maintenance);
  }
}

// Lists that hold the module's entry in a form of its own: the install finds
// it, and the uninstall takes exactly its lines out.
TEST(NeighboursE2eTest, TheUninstallTakesOutOurEntryInEveryFormAndNothingElse) {
  const std::string other = "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n";
  const std::string text = "`2Come play the `0Zembrel.\r\n";
  struct Row {
    const char* name;
    std::string list;
    std::string left;
  } rows[] = {
      {"our entry twice", other + kEntryLines + "; later\r\n" + kEntryLines, other + "; later\r\n"},
      {"in lower case", other + "c:\\lord\\quox.bat *\r\n" + text, other},
      {"without a path", "QUOX.BAT *\r\n" + text + other, other},
      {"between two comments", "; first\r\n" + kEntryLines + "; second\r\n" + other,
       "; first\r\n; second\r\n" + other},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InstallTree tree;
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), row.list);
    WriteFileBytes(tree.Lord("MAINT.BAT"), "quox.bat /M\r\n" + kMaintenance + "CALL QUOX /M\r\n");
    // The install finds the entry and the call: it writes only what is
    // missing (QUOX.BAT, QUOXCFG.CFG), never a second entry or call.
    const CliRun install = RunCli(InTree(tree, {"install", "--no-announce"}));
    EXPECT_EQ(install.exit_code, 0) << Describe(install);
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), row.list);
    EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")),
              "quox.bat /M\r\n" + kMaintenance + "CALL QUOX /M\r\n");
    const CliRun uninstall = RunCli(InTree(tree, {"uninstall"}));
    ASSERT_EQ(uninstall.exit_code, 0) << Describe(uninstall);
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), row.left);
    EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), kMaintenance);
  }
}

}  // namespace
}  // namespace e2e
