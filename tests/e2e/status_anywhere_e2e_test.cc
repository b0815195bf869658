// The status reads from anywhere: given the LORD directory it needs no
// module directory, and where that is gone or holds no Zembrel.EXE it says
// what it found there instead of sending the operator to it.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixtures.h"

namespace e2e {
namespace {

void ExpectNoSendingAway(const CliRun& run) {
  for (const std::string* text : {&run.out, &run.err})
    EXPECT_EQ(text->find("start quoxcfg in"), std::string::npos) << *text;
}

TEST(StatusAnywhereE2eTest, WithTheLordDirectoryGivenTheStatusRunsFromAnywhere) {
  InstallTree tree;
  WriteInstalled(tree);
  for (const char* all : {"", "--all"}) {
    SCOPED_TRACE(all);
    CliCall call{.argv = {QuoxcfgPath(), "status", "--lord-dir", "C:\\LORD\\"},
                 .cwd = "/",
                 .env = {{"QUOXCFG_DRIVE_C", tree.Drive("")}}};
    if (*all != '\0') call.argv.push_back(all);
    const CliRun run = RunCli(call);
    ExpectNoSendingAway(run);
    if (*all != '\0') {
      EXPECT_NE(run.exit_code, 1) << Describe(run);
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(HasLine(run.out, "LORD directory      C:\\LORD\\ (" + NoSlash(tree.Lord("")) + ")"))
        << run.out;
    const std::string program = QuoxcfgPath();
    const std::string program_dir = program.substr(0, program.rfind('/') + 1);
    EXPECT_TRUE(HasLine(run.out, "Module directory    none: neither " + program_dir +
                                     " (the program's) nor the working directory / holds "
                                     "Zembrel.EXE"))
        << run.out;
  }
}

// After the auto deletion the operator still stands in the module's
// directory, where the program is left: the status says what is left.
TEST(StatusAnywhereE2eTest, AfterTheAutoDeletionTheStatusSaysWhatIsLeft) {
  InstallTree tree;
  WriteInstalled(tree);
  const CliRun uninstall = RunCli(InTree(tree, {"uninstall", "--delete-files"}));
  ASSERT_EQ(uninstall.exit_code, 0) << Describe(uninstall);
  ASSERT_FALSE(FileExists(tree.ModuleDir("ZEMBREL.EXE")));
  const CliRun run = RunCli(InTree(tree, {"status"}));
  EXPECT_EQ(run.exit_code, 11) << Describe(run);
  ExpectNoSendingAway(run);
  EXPECT_TRUE(HasLine(run.out, "Module directory    none: neither " + tree.ModuleDir("") +
                                   " (the program's) nor the working directory " +
                                   tree.ModuleDir("") + " holds Zembrel.EXE"))
      << run.out;
  EXPECT_TRUE(HasLine(run.out, "The Zembrel is not installed.")) << run.out;
}

// A module directory named that holds no Zembrel.EXE, or lies on no drive.
TEST(StatusAnywhereE2eTest, AModuleDirectoryWithoutTheModuleOrOffTheDrivesIsSaidSo) {
  InstallTree tree;
  WriteInstalled(tree);
  ScopedTempDir elsewhere;
  WriteFileBytes(elsewhere.Path("ZEMBREL.EXE"), "MZ");
  struct Row {
    std::string module_dir;
    std::string shown;
  } rows[] = {
      {tree.Lord(""), "C:\\LORD\\ (" + NoSlash(tree.Lord("")) + "); no Zembrel.EXE there"},
      {elsewhere.path(), NoSlash(elsewhere.path()) + "/ (on no DOS drive)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module_dir);
    const CliRun run = RunCli(InTree(tree, {"status", "--module-dir", row.module_dir}));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    ExpectNoSendingAway(run);
    EXPECT_TRUE(HasLine(run.out, "Module directory    " + row.shown)) << run.out;
  }
}

}  // namespace
}  // namespace e2e
