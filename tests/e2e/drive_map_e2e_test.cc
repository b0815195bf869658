// The drive map as DOSBox has it, or none at all, through the real binary:
// without a map nothing is written; without --dosbox-conf and a drive
// variable the configuration DOSBox itself reads is taken; a mount line
// DOSBox would not follow here (a relative path, a missing directory) maps
// nothing, and every later "not found" on its drive names that line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

const std::string kNoMap =
    "quoxcfg: no DOS drive is mapped, so no DOS name leads anywhere and an install or uninstall "
    "is refused; name DOSBox's configuration with --dosbox-conf FILE, or map a drive with "
    "QUOXCFG_DRIVE_<letter>=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)\n";
const std::string kRefused =
    "quoxcfg: no drive map: no DOS drive is mapped to a directory of this machine, so nothing "
    "was changed; name DOSBox's configuration with --dosbox-conf FILE, or map a drive with "
    "QUOXCFG_DRIVE_C=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)\n";

// A tree started with no drive variable, from the module's directory, with
// a home of its own (~/.dosbox empty unless a test fills it).
class DriveMapTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteInstalled(tree_);
    testing_support::MakeDirs(home_.Path(".dosbox"));
  }

  CliCall Call(std::vector<std::string> args) const {
    CliCall call = InTree(tree_, std::move(args));
    call.env.erase("QUOXCFG_DRIVE_C");
    call.env["HOME"] = home_.path();
    return call;
  }
  std::string HomeConf() const { return home_.Path(".dosbox/dosbox-0.74-3.conf"); }
  std::string MountC() const { return "[autoexec]\nmount c \"" + tree_.Drive("") + "\"\n"; }

  InstallTree tree_;
  ScopedTempDir home_;
};

TEST_F(DriveMapTest, WithoutAnyMapTheCommandsAreRefusedAndTheStatusStillReads) {
  const std::string before = ListingOf(tree_.Drive(""));
  for (const char* command : {"install", "uninstall"}) {
    SCOPED_TRACE(command);
    const CliRun run = RunCli(Call({command}));
    EXPECT_EQ(run.exit_code, 21) << Describe(run);
    EXPECT_EQ(run.err, kNoMap + kRefused);
    EXPECT_NE(run.out.find("NO DRIVE MAP!"), std::string::npos) << run.out;
  }
  const CliRun status = RunCli(Call({"status"}));
  EXPECT_EQ(status.exit_code, 12) << Describe(status);
  EXPECT_TRUE(HasLine(status.out, "LORD directory      C:\\LORD\\ (drive C: is not mapped)"))
      << status.out;
  EXPECT_EQ(ListingOf(tree_.Drive("")), before);
}

// The menu shows the refusal as it shows its others, and goes back to the
// menu.
TEST_F(DriveMapTest, TheMenuRefusesTheCommandsWithoutAMap) {
  PtyOptions options = tree_.Options();
  options.env["QUOXCFG_DRIVE_C"] = "";
  options.env["HOME"] = home_.path();
  const std::string before = ListingOf(tree_.Drive(""));
  for (const char* key : {"i", "u"}) {
    SCOPED_TRACE(key);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Current Directory is"));
    session.Type(key);
    ASSERT_TRUE(session.WaitForText("<MORE>")) << session.ScreenText();
    EXPECT_TRUE(session.ScreenContains("NO DRIVE MAP!"));
    EXPECT_TRUE(session.ScreenContains("QUOXCFG_DRIVE_C=<directory> (QUOXCFG_DRIVE_C=/ for"));
    session.Type(" ");
    ASSERT_TRUE(session.WaitUntil([&] { return !session.ScreenContains("NO DRIVE MAP!"); }));
    ASSERT_TRUE(session.WaitForText("Current Directory is"));
    session.Send(Key::kEsc);
    EXPECT_EQ(session.WaitExit(), 0);
  }
  EXPECT_EQ(ListingOf(tree_.Drive("")), before);
}

// DOSBox started without -conf reads dosbox.conf in its working directory,
// else ~/.dosbox/dosbox-0.74-3.conf, and only its own version's of several
// (tests/e2e/dosbox_mounts_e2e_test.cc runs DOSBox to show it).
TEST_F(DriveMapTest, WithoutAConfigurationNamedTheOneDosboxReadsIsTakenAndNamed) {
  const std::string here = tree_.ModuleDir("dosbox.conf");
  const std::string from_here =
      "quoxcfg: the drive map is that of " + here +
      ", the configuration DOSBox reads when started without -conf here (--dosbox-conf FILE "
      "names another)\n";
  const std::string from_home =
      "quoxcfg: the drive map is that of " + HomeConf() +
      ", the configuration DOSBox reads when started without -conf here (--dosbox-conf FILE "
      "names another)\n";
  const std::string wrong = "[autoexec]\nmount c /nonexistent/wrong\n";
  struct Row {
    const char* what;
    std::string in_cwd, in_home, other_version;
    std::string err;
  } rows[] = {
      {"in the working directory", MountC(), "", "", from_here},
      {"in ~/.dosbox", "", MountC(), "", from_home},
      {"the working directory's wins", MountC(), wrong, "", from_here},
      {"only DOSBox's own version's", "", MountC(), wrong, from_home},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ::unlink(here.c_str());
    ::unlink(HomeConf().c_str());
    if (!row.in_cwd.empty()) WriteFileBytes(here, row.in_cwd);
    if (!row.in_home.empty()) WriteFileBytes(HomeConf(), row.in_home);
    if (!row.other_version.empty())
      WriteFileBytes(home_.Path(".dosbox/dosbox-0.74.conf"), row.other_version);
    const CliRun run = RunCli(Call({"status"}));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.out, InstalledStatusOn(NoSlash(tree_.Drive(""))));
    EXPECT_EQ(run.err, row.err);
  }
}

// The module's directory belongs to the game's user: a dosbox.conf planted
// there would send root's writes to another tree. Root passes it by, and
// says how to take it.
TEST_F(DriveMapTest, AConfigurationOfAnotherUserIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const std::string planted = tree_.ModuleDir("dosbox.conf");
  WriteFileBytes(planted, MountC());
  ASSERT_EQ(::chown(planted.c_str(), 4321, 4321), 0);
  WriteFileBytes(HomeConf(), MountC());
  const std::string before = ListingOf(tree_.Drive(""));
  const CliRun run = RunCli(Call({"install"}));
  EXPECT_EQ(run.exit_code, 21) << Describe(run);
  EXPECT_EQ(run.err, "quoxcfg: " + planted +
                         ", DOSBox's own configuration, belongs to user 4321, neither root nor "
                         "you, so its mount lines are not taken: name it with --dosbox-conf "
                         "FILE to take them\n" +
                         kNoMap + kRefused);
  EXPECT_EQ(ListingOf(tree_.Drive("")), before);
}

// QUOXCFG_DRIVE_C=/ takes the host root on purpose: DOS names are then the
// host's paths.
TEST_F(DriveMapTest, TheHostRootIsTakenWhenAVariableSaysSo) {
  std::string lord_dos = "C:" + tree_.Lord("");
  std::replace(lord_dos.begin(), lord_dos.end(), '/', '\\');
  if (lord_dos.size() > 60) GTEST_SKIP() << lord_dos << " does not fit the prompt's field";
  std::string module_dos = "C:" + tree_.ModuleDir("");
  std::replace(module_dos.begin(), module_dos.end(), '/', '\\');
  std::string typed_upper = lord_dos;
  for (char& ch : typed_upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  CliCall call = Call({"status", "--lord-dir", lord_dos});
  call.env["QUOXCFG_DRIVE_C"] = "/";
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, InstalledStatus(typed_upper, tree_.Lord(""), module_dos, tree_.ModuleDir("")));
}

// A mount line whose directory is not there (a typo), or a variable that
// names none, is a note of its own; every "not found" on that drive names it
// again, instead of a directory that seems to be missing.
TEST_F(DriveMapTest, AMountOfAMissingDirectoryIsNamedWhereItsDriveIsLookedAt) {
  const std::string conf = RootOf(tree_) + "/dosbox.conf";
  const std::string typo = RootOf(tree_) + "/c";
  WriteFileBytes(conf, "[autoexec]\nmount c " + typo + "\nmount d \"" + tree_.Drive("") + "\"\n");
  const std::string line = conf + ":2: drive C: is mounted from " + typo +
                           ", but there is no such directory, so DOSBox does not mount it";
  const std::string variable =
      "QUOXCFG_DRIVE_C=" + typo + ": there is no such directory, so drive C: is not mapped";
  const std::string before = ListingOf(tree_.Drive(""));
  for (const std::string& why : {line, variable}) {
    SCOPED_TRACE(why);
    CliCall call = Call({"--dosbox-conf", conf, "install", "--lord-dir", "C:\\LORD\\"});
    if (why == variable) call.env["QUOXCFG_DRIVE_C"] = typo;
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 12) << Describe(run);
    EXPECT_EQ(run.err, "quoxcfg: " + why +
                           "\nquoxcfg: LORD.EXE not found: looked for C:\\LORD\\LORD.EXE, but "
                           "drive C: is not mapped (" +
                           why + ")\n");
    // The screen says it too, broken at blanks.
    std::string screen = run.out;
    for (size_t at; (at = screen.find("\n  ")) != std::string::npos;) screen.replace(at, 3, " ");
    EXPECT_NE(screen.find(why), std::string::npos) << run.out;
  }
  EXPECT_EQ(ListingOf(tree_.Drive("")), before);
}

// DOSBox takes a relative mount path from the directory it is started in,
// which the program cannot know: the letter is left unmapped, and the note
// says how to give the map.
TEST_F(DriveMapTest, ARelativeMountPathIsLeftUnmappedWithTheFix) {
  const std::string conf = RootOf(tree_) + "/dosbox.conf";
  WriteFileBytes(conf, "[autoexec]\nmount c C\n");
  const std::string before = ListingOf(tree_.Drive(""));
  const CliRun run = RunCli(Call({"--dosbox-conf", conf, "install"}));
  EXPECT_EQ(run.exit_code, 21) << Describe(run);
  EXPECT_EQ(run.err, "quoxcfg: " + conf +
                         ":2: drive C: is mounted from the relative path C, which DOSBox takes "
                         "from the directory it is started in: write an absolute path in that "
                         "line, or set QUOXCFG_DRIVE_C=<host directory>\n" +
                         kNoMap + kRefused);
  EXPECT_EQ(ListingOf(tree_.Drive("")), before);
}

}  // namespace
}  // namespace e2e
