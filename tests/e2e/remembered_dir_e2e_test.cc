// The LORD directory QUOXCFG.CFG remembers, when the game's user wrote into
// it a directory of a third user: root's commands must not follow it there.
// As root: the trees belong to other users (chown), as on a server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli_fixtures.h"
#include "cli_run.h"

namespace e2e {
namespace {

constexpr uid_t kGameUser = 4321;
constexpr uid_t kThirdUser = 4322;

void ChownTree(const std::string& root, uid_t owner) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
  }
  ASSERT_EQ(::lchown(root.c_str(), owner, owner), 0) << root;
}

// The game's module directory and LORD tree, installed, with a QUOXCFG.CFG
// that names C:\OTHER\: a third user's LORD, installed too.
class RememberedDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the trees belong to other users (chown)";
    WriteInstalled(tree_);
    testing_support::MakeDirs(tree_.Drive("OTHER"));
    for (const char* name : {"LORD.EXE", "3RDPARTY.DAT", "MAINT.BAT", "QUOX.BAT"}) {
      WriteFileBytes(tree_.Drive("OTHER/") + name,
                     testing_support::ReadFileBytes(tree_.Lord(name)));
    }
    WriteFileBytes(tree_.ModuleDir("QUOXCFG.CFG"), "C:\\OTHER\\\r\n");
    ChownTree(tree_.Lord(""), kGameUser);
    ChownTree(tree_.ModuleDir(""), kGameUser);
    ChownTree(tree_.Drive("OTHER"), kThirdUser);
    other_before_ = ListingOf(tree_.Drive("OTHER"));
  }

  InstallTree tree_;
  std::string other_before_;
};

TEST_F(RememberedDirTest, TheCommandLineWantsTheDirectoryGiven) {
  const std::string why =
      "quoxcfg: not using the LORD directory C:\\OTHER\\ (" + tree_.Drive("OTHER") +
      ") that C:\\DOORS\\QUOX\\QUOXCFG.CFG (" + tree_.ModuleDir("QUOXCFG.CFG") +
      ") names: it belongs to user 4322, not to root, this user or QUOXCFG.CFG's owner (user "
      "4321); nothing was changed: give the LORD directory with --lord-dir 'C:\\LORD\\'\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"uninstall", "--delete-files"}, {"install"}, {"status"}}) {
    SCOPED_TRACE(args[0]);
    const CliRun run = RunCli(InTree(tree_, args));
    EXPECT_EQ(run.exit_code, 22) << Describe(run);
    EXPECT_TRUE(run.err.ends_with(why)) << run.err;
    EXPECT_EQ(ListingOf(tree_.Drive("OTHER")), other_before_);
  }
  // Named by the operator, the same directory is the operator's choice.
  const CliRun run = RunCli(InTree(tree_, {"uninstall", "--lord-dir", "C:\\OTHER\\"}));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_NE(ListingOf(tree_.Drive("OTHER")), other_before_);
}

TEST_F(RememberedDirTest, TheMenusUninstallAsksInstead) {
  PtyOptions options = tree_.Options();
  ASSERT_TRUE(Interact(options, kPickUninstall +
                                    std::vector<Step>{
                                        {"Not used: QUOXCFG.CFG names C:\\OTHER\\", ""},
                                        {"Please specify which directory "
                                         "3RDPARTY.DAT is in.",
                                         "C:\\NONE\\\r"},
                                    } +
                                    BackToTheMenu("isn't in there")));
  EXPECT_EQ(ListingOf(tree_.Drive("OTHER")), other_before_);
}

TEST_F(RememberedDirTest, TheGameUsersOwnDirectoryIsUsed) {
  // QUOXCFG.CFG's owner owns the directory it names: the usual server.
  WriteFileBytes(tree_.ModuleDir("QUOXCFG.CFG"), "C:\\LORD\\\r\n");
  const CliRun run = RunCli(InTree(tree_, {"status"}));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
}

}  // namespace
}  // namespace e2e
