// An install on the command line run again, as a provisioning script runs
// it on every boot: a module wholly in place is left as it is, and one
// partly in place gets exactly what is missing, so that the tree is byte
// for byte the one a single install leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

const std::string kInstalledAlready =
    "The Zembrel is installed already in C:\\LORD\\ ({C}/LORD): nothing was changed.\n";

std::string InstalledAlreadyIn(const InstallTree& tree) {
  return Filled(kInstalledAlready, {{"{C}", NoSlash(tree.Drive(""))}});
}

TEST(CliInstallAgainTest, ASecondInstallChangesNothingAndIsDoneInOneLine) {
  InstallTree tree;
  WriteSample(tree);
  const CliRun first = RunCli(InTree(tree, {"install"}));
  ASSERT_EQ(first.exit_code, 0) << Describe(first);
  const std::string installed = ListingOf(tree.Drive(""));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"install"}, InstalledAlreadyIn(tree)},
      {{"install", "--no-announce"}, InstalledAlreadyIn(tree)},
      {{"-q", "install"}, ""},
      {{"install", "--dry-run"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliRun again = RunCli(InTree(tree, c.args));
    EXPECT_EQ(again.exit_code, 0) << Describe(again);
    EXPECT_EQ(again.out, c.out);
    // A dry run says its one line where it says the command's lines.
    EXPECT_EQ(again.err,
              c.args.back() == "--dry-run"
                  ? InstalledAlreadyIn(tree) + "quoxcfg: this was a dry run: nothing was changed\n"
                  : "");
    EXPECT_EQ(ListingOf(tree.Drive("")), installed);
  }
}

// A state of the module partly in place, made from the tree a whole install
// left (`installed`), and the parts the install must say it wrote.
struct PartlyCase {
  const char* id;
  std::function<void(const InstallTree& tree)> take_away;
  std::vector<std::string> written;
  std::vector<std::string> args = {"install"};
};

void PrintTo(const PartlyCase& c, std::ostream* os) { *os << c.id; }

class CliInstallOverPartsTest : public testing::TestWithParam<PartlyCase> {};

// What an uninstall without the auto deletion leaves: the launcher and the
// settings file, LORD's files as before the install.
void LeftByAnUninstall(const InstallTree& t) {
  const std::string launcher = ReadFileBytes(t.Lord("QUOX.BAT"));
  const std::string settings = ReadFileBytes(t.ModuleDir("QUOXCFG.CFG"));
  WriteSample(t);
  WriteFileBytes(t.Lord("QUOX.BAT"), launcher);
  WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), settings);
}

TEST_P(CliInstallOverPartsTest, WritesWhatIsMissingAndLeavesTheTreeOfAWholeInstall) {
  const PartlyCase& c = GetParam();
  InstallTree whole, partly;
  for (const InstallTree* tree : {&whole, &partly}) {
    WriteSample(*tree);
    const CliRun run = RunCli(InTree(*tree, c.args));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
  }
  c.take_away(partly);
  const std::string before = ListingOf(partly.Drive(""));
  const CliRun mend = RunCli(InTree(partly, c.args));
  EXPECT_EQ(mend.exit_code, 0) << Describe(mend);
  EXPECT_EQ(mend.err, "");
  std::string written = "  The Zembrel was partly installed.  Written now:\n";
  for (const std::string& part : c.written) written += "    " + part + "\n";
  EXPECT_NE(mend.out.find(written), std::string::npos) << mend.out;
  EXPECT_EQ(ListingOf(partly.Drive("")), ListingOf(whole.Drive("")))
      << "the tree before the install was\n"
      << before;
  // And now nothing is missing.
  const CliRun again = RunCli(InTree(partly, c.args));
  EXPECT_EQ(again.out, InstalledAlreadyIn(partly)) << Describe(again);
}

const PartlyCase kPartlyCases[] = {
    {"TheLauncherGone", [](const InstallTree& t) { Remove(t.Lord("QUOX.BAT")); }, {"QUOX.BAT"}},
    {"TheSettingsFileGone",
     [](const InstallTree& t) { Remove(t.ModuleDir("QUOXCFG.CFG")); },
     {"QUOXCFG.CFG"}},
    {"TheMaintenanceCallGone",
     [](const InstallTree& t) { WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n"); },
     {"the MAINT.BAT call"}},
    // The entry's announcement was made with it: without one, the entry
    // alone goes back.
    {"TheEntryGone",
     [](const InstallTree& t) { WriteFileBytes(t.Lord("3RDPARTY.DAT"), kOtherModules); },
     {"the 3RDPARTY.DAT entry"},
     {"install", "--no-announce"}},
    {"TheLauncherAndTheCallGone",
     [](const InstallTree& t) {
       Remove(t.Lord("QUOX.BAT"));
       WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
     },
     {"QUOX.BAT", "the MAINT.BAT call"}},
    {"OnlyTheEntryLeft",
     [](const InstallTree& t) {
       Remove(t.Lord("QUOX.BAT"));
       Remove(t.ModuleDir("QUOXCFG.CFG"));
       WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
     },
     {"QUOXCFG.CFG", "QUOX.BAT", "the MAINT.BAT call"}},
    // An entry written anew is announced, as by a first install.
    {"WhatAnUninstallLeaves", LeftByAnUninstall, {"the 3RDPARTY.DAT entry", "the MAINT.BAT call"}},
};

INSTANTIATE_TEST_SUITE_P(States, CliInstallOverPartsTest, testing::ValuesIn(kPartlyCases),
                         [](const testing::TestParamInfo<PartlyCase>& info) {
                           return std::string(info.param.id);
                         });

// The parts that are there stay as they are, even where they could not be
// written: only the files of the missing parts must be writable.
TEST(CliInstallAgainTest, APartInPlaceIsNotWrittenEvenWhenReadOnly) {
  InstallTree tree;
  WriteSample(tree);
  ASSERT_EQ(RunCli(InTree(tree, {"install"})).exit_code, 0);
  ::chmod(tree.Lord("QUOX.BAT").c_str(), 0444);
  ::chmod(tree.Lord("3RDPARTY.DAT").c_str(), 0444);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  const CliRun mend = RunCli(InTree(tree, {"install"}));
  EXPECT_EQ(mend.exit_code, 0) << Describe(mend);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  // A missing part in a read-only file is refused before any change.
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  ::chmod(tree.Lord("MAINT.BAT").c_str(), 0444);
  const std::string before = ListingOf(tree.Drive(""));
  const CliRun refused = RunCli(InTree(tree, {"-q", "install"}));
  EXPECT_EQ(refused.exit_code, 5) << Describe(refused);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, Filled("quoxcfg: cannot write C:\\LORD\\MAINT.BAT ({C}/LORD/MAINT.BAT): "
                                "read-only: it may not be written by this user\n",
                                {{"{C}", NoSlash(tree.Drive(""))}}));
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

}  // namespace
}  // namespace e2e
