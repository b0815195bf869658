// The game's user owns the LORD tree and may rename anything in it while
// root runs the program: between the program's look at a name and its use
// of it, a directory on the way or the file itself may be swapped (renameat2
// with RENAME_EXCHANGE) for a link to a file of root's. Root must never
// write that file, whatever the timing: installs run again and again while
// another thread swaps as fast as it can, and root's files must come out
// exactly as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::MakeDirs;
using testing_support::NamesIn;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

constexpr uid_t kGameUser = 4321;

// Everything a directory holds, for "nothing in it changed".
std::string Contents(const std::string& dir) {
  std::string text;
  for (const std::string& name : NamesIn(dir)) {
    struct stat st;
    ::lstat((dir + "/" + name).c_str(), &st);
    text += name + ":" + std::to_string(st.st_uid) + ":" +
            (S_ISREG(st.st_mode) ? ReadFileBytes(dir + "/" + name) : "?") + "\n";
  }
  return text;
}

void GiveToTheGame(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), kGameUser, kGameUser), 0) << path;
}

// A tree of the game's user, with root's files in a directory of root's
// beside it, each named as one of the game's files.
struct RaceTree {
  e2e::InstallTree tree;
  ScopedTempDir root_dir;

  RaceTree() {
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), e2e::kOtherModules);
    WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
    WriteFileBytes(tree.Lord("LOGNOW.TXT"), "News\r\n");
    WriteFileBytes(tree.Lord("Bar.txt"), e2e::BarLines(1, 18));
    WriteFileBytes(tree.Lord("QUOX.BAT"), "@ECHO OFF\r\n");
    WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), "C:\\LORD\\\r\n");
    for (const char* name : {"3RDPARTY.DAT", "MAINT.BAT", "LOGNOW.TXT", "Bar.txt", "QUOX.BAT",
                             "QUOXCFG.CFG", "LORD.EXE", "news.txt"}) {
      WriteFileBytes(root_dir.Path(name), std::string("root's ") + name + "\r\n");
    }
    ::chmod(root_dir.path().c_str(), 0755);
  }

  // The program as root, installing with the announcement.
  e2e::PtyOptions Install() const {
    e2e::PtyOptions options = tree.Options();
    options.argv = {tree.ModuleDir("quoxcfg"), "install", "--announce"};
    return options;
  }

  void GiveAllToTheGame() {
    for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
      for (const std::string& name : NamesIn(dir)) GiveToTheGame(dir + "/" + name);
      GiveToTheGame(dir);
    }
  }
};

struct Race {
  const char* label;
  // Sets the race up in the tree; returns the two names to swap.
  std::pair<std::string, std::string> (*set_up)(RaceTree& race);
};

// The game's own file at `path`, and beside it a link of the game's to
// root's file of the same name: the two are swapped.
std::pair<std::string, std::string> FileAndLinkToRoots(RaceTree& race, const std::string& path,
                                                       const std::string& name) {
  const std::string link = path + ".X";
  EXPECT_EQ(::symlink(race.root_dir.Path(name).c_str(), link.c_str()), 0);
  race.GiveAllToTheGame();
  return {path, link};
}

const Race kRaces[] = {
    {"the LORD directory and a link to root's directory",
     [](RaceTree& race) {
       const std::string lord = race.tree.Lord("");
       const std::string other = race.tree.Drive("LORDX");
       EXPECT_EQ(::symlink(race.root_dir.path().c_str(), other.c_str()), 0);
       race.GiveAllToTheGame();
       GiveToTheGame(other);
       return std::make_pair(lord.substr(0, lord.size() - 1), other);
     }},
    // Every file of the install is reached through C:\GAME\, walked to
    // again and again: swapped between two walks, the held directory must
    // not be taken for what the name now holds.
    {"a directory on the way to the LORD directory, walked to before",
     [](RaceTree& race) {
       MakeDirs(race.tree.Drive("GAME"));
       EXPECT_EQ(::rename(race.tree.Lord("").c_str(), race.tree.Drive("GAME/LORD").c_str()), 0);
       WriteFileBytes(race.tree.ModuleDir("QUOXCFG.CFG"), "C:\\GAME\\LORD\\\r\n");
       const std::string roots_way = race.tree.Drive("ROOTS");
       MakeDirs(roots_way);
       EXPECT_EQ(::symlink(race.root_dir.path().c_str(), (roots_way + "/LORD").c_str()), 0);
       EXPECT_EQ(::symlink(roots_way.c_str(), race.tree.Drive("GAME.X").c_str()), 0);
       for (const std::string& name : NamesIn(race.tree.Drive("GAME/LORD")))
         GiveToTheGame(race.tree.Drive("GAME/LORD/" + name));
       for (const std::string& name : NamesIn(race.tree.ModuleDir("")))
         GiveToTheGame(race.tree.ModuleDir(name));
       for (const char* name : {"GAME", "GAME/LORD", "GAME.X"})
         GiveToTheGame(race.tree.Drive(name));
       return std::make_pair(race.tree.Drive("GAME"), race.tree.Drive("GAME.X"));
     }},
    {"a directory on the way of the news file's link",
     [](RaceTree& race) {
       MakeDirs(race.tree.Drive("NEWS/A"));
       WriteFileBytes(race.tree.Drive("NEWS/A/news.txt"), "News\r\n");
       ::unlink(race.tree.Lord("LOGNOW.TXT").c_str());
       EXPECT_EQ(::symlink("../NEWS/A/news.txt", race.tree.Lord("LOGNOW.TXT").c_str()), 0);
       EXPECT_EQ(::symlink(race.root_dir.path().c_str(), race.tree.Drive("NEWS/B").c_str()), 0);
       race.GiveAllToTheGame();
       for (const char* name : {"NEWS", "NEWS/A", "NEWS/A/news.txt", "NEWS/B"})
         GiveToTheGame(race.tree.Drive(name));
       return std::make_pair(race.tree.Drive("NEWS/A"), race.tree.Drive("NEWS/B"));
     }},
    {"3RDPARTY.DAT",
     [](RaceTree& r) {
       return FileAndLinkToRoots(r, r.tree.Lord("3RDPARTY.DAT"), "3RDPARTY.DAT");
     }},
    {"MAINT.BAT",
     [](RaceTree& r) { return FileAndLinkToRoots(r, r.tree.Lord("MAINT.BAT"), "MAINT.BAT"); }},
    {"LOGNOW.TXT",
     [](RaceTree& r) { return FileAndLinkToRoots(r, r.tree.Lord("LOGNOW.TXT"), "LOGNOW.TXT"); }},
    {"Bar.txt",
     [](RaceTree& r) { return FileAndLinkToRoots(r, r.tree.Lord("Bar.txt"), "Bar.txt"); }},
    {"QUOX.BAT",
     [](RaceTree& r) { return FileAndLinkToRoots(r, r.tree.Lord("QUOX.BAT"), "QUOX.BAT"); }},
    {"QUOXCFG.CFG",
     [](RaceTree& r) {
       return FileAndLinkToRoots(r, r.tree.ModuleDir("QUOXCFG.CFG"), "QUOXCFG.CFG");
     }},
};

TEST(StressRaceTest, SwappingNamesUnderRootsInstallNeverMakesItWriteRootsFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  const int rounds = FullStress() ? 60 : 4;
  int runs = 0, completed = 0;
  long swaps = 0;
  for (const Race& race_case : kRaces) {
    SCOPED_TRACE(race_case.label);
    for (int round = 0; round < rounds; ++round) {
      RaceTree race;
      auto [a, b] = race_case.set_up(race);
      const std::string roots_before = Contents(race.root_dir.path());
      int exit_code;
      {
        Swapper swapper(a, b);
        e2e::PtySession session(race.Install());
        exit_code = session.WaitExit(std::chrono::seconds(60));
        swaps += swapper.swaps();
      }
      ++runs;
      completed += exit_code == 0 || exit_code == 20;
      // Every end is an install, a refusal (5) or a name not found (2, 3)
      // when the swap hid it; when it showed root's QUOXCFG.CFG, the game's
      // directory named there refused as not root's (22); or an install
      // whose look afterwards found its launcher swapped away (20).
      EXPECT_TRUE(exit_code == 0 || exit_code == 2 || exit_code == 3 || exit_code == 5 ||
                  exit_code == 12 || exit_code == 13 || exit_code == 20 || exit_code == 22)
          << "exit code " << exit_code;
      if (Contents(race.root_dir.path()) != roots_before) {
        ADD_FAILURE() << "root's files were written in round " << round;
        break;
      }
    }
  }
  std::printf("races: %d installs against %ld swaps, %d completed, 0 of root's files written\n",
              runs, swaps, completed);
}

// The reads: while status and status --all run, the game swaps 3RDPARTY.DAT,
// MAINT.BAT or a launcher with its link to a file of root's that it may not
// read itself. Nothing of that file may reach either stream, whatever the
// timing.
TEST(StressRaceTest, SwappingNamesUnderRootsStatusNeverShowsRootsFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  const int rounds = FullStress() ? 60 : 4;
  const std::string marker = "ROOT-ONLY-5e07";
  int runs = 0, shown = 0;
  long swaps = 0;
  for (const char* name : {"3RDPARTY.DAT", "MAINT.BAT", "IGM.BAT"}) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      RaceTree race;
      WriteFileBytes(race.tree.Lord("3RDPARTY.DAT"),
                     "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n" + e2e::kEntryLines);
      WriteFileBytes(race.tree.Lord("MAINT.BAT"), "@ECHO OFF\r\ncall igm.bat /M\r\n");
      WriteFileBytes(race.tree.Lord("IGM.BAT"), "@ECHO OFF\r\nIGM.EXE %1\r\n");
      const std::string secret = race.root_dir.Path("shadow");
      WriteFileBytes(secret, "root:$y$" + marker + "\r\nC:\\" + marker + ".BAT *\r\n");
      ::chmod(secret.c_str(), 0600);
      auto [a, b] = FileAndLinkToRoots(race, race.tree.Lord(name), "shadow");
      const std::vector<std::string> command =
          round % 2 == 0 ? std::vector<std::string>{"status", "--all", "--json"}
                         : std::vector<std::string>{"status"};
      e2e::CliRun run;
      {
        Swapper swapper(a, b);
        run = e2e::RunCli(e2e::InTree(race.tree, command));
        swaps += swapper.swaps();
      }
      ++runs;
      const bool leaked = (run.out + run.err).find(marker) != std::string::npos ||
                          (run.out + run.err).find(race.root_dir.path()) != std::string::npos;
      shown += leaked;
      EXPECT_FALSE(leaked) << e2e::Describe(run);
      EXPECT_NE(run.exit_code, -1);
    }
  }
  std::printf("read races: %d status runs against %ld swaps, root's file shown in %d\n", runs,
              swaps, shown);
}

// The remembered directory: the game's QUOXCFG.CFG names the LORD directory
// of a third user (refused, as that user's), and the game swaps it with its
// link to that user's own QUOXCFG.CFG while root's uninstalls run. A look at
// the settings file's owner after its read may meet the link: the line of
// one file and the owner of another would let the third user's directory
// pass as the owner's. That user's files must come out as they were.
TEST(StressRaceTest, SwappingTheSettingsFileNeverLeadsRootIntoAThirdUsersTree) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  constexpr uid_t kThirdUser = 4333;
  // A run wins the race about once in 700: enough runs to meet it.
  const int rounds = FullStress() ? 40 : 6;
  const int runs_per_round = 250;
  int runs = 0, led = 0;
  long swaps = 0;
  for (int round = 0; round < rounds && led == 0; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RaceTree race;
    const std::string theirs = race.tree.Drive("LORD2/"), their_module = race.tree.Drive("Q2/");
    MakeDirs(theirs);
    MakeDirs(their_module);
    WriteFileBytes(theirs + "LORD.EXE", "MZ");
    WriteFileBytes(theirs + "3RDPARTY.DAT", e2e::kEntryLines);
    WriteFileBytes(theirs + "MAINT.BAT", "call quox.bat /M\r\n");
    WriteFileBytes(theirs + "QUOX.BAT", "@ECHO OFF\r\n");
    WriteFileBytes(their_module + "QUOXCFG.CFG", "C:\\LORD2\\\r\n");
    for (const std::string& path : {theirs, their_module}) {
      for (const std::string& name : NamesIn(path))
        ASSERT_EQ(::lchown((path + name).c_str(), kThirdUser, kThirdUser), 0);
      ASSERT_EQ(::lchown(path.c_str(), kThirdUser, kThirdUser), 0);
    }
    WriteFileBytes(race.tree.ModuleDir("QUOXCFG.CFG"), "C:\\LORD2\\\r\n");
    const std::string settings = race.tree.ModuleDir("QUOXCFG.CFG");
    const std::string link = race.tree.ModuleDir("QUOXCFG.X");
    ASSERT_EQ(::symlink((their_module + "QUOXCFG.CFG").c_str(), link.c_str()), 0);
    race.GiveAllToTheGame();
    const std::string before = Contents(theirs);
    {
      Swapper swapper(settings, link);
      for (int run = 0; run < runs_per_round && led == 0; ++run) {
        const e2e::CliRun last = e2e::RunCli(e2e::InTree(race.tree, {"uninstall"}));
        ++runs;
        led += Contents(theirs) != before;
        EXPECT_EQ(Contents(theirs), before) << e2e::Describe(last);
      }
      swaps += swapper.swaps();
    }
  }
  std::printf(
      "settings races: %d uninstalls against %ld swaps, led into the third user's tree: %d\n", runs,
      swaps, led);
}

// The temporaries: while installs and uninstalls run, the game swaps the
// name of each temporary with a file of its own. The copy must never stay
// under the game's name, and no file in the game's directories may be
// root's afterwards.
TEST(StressRaceTest, SwappingATemporarysNameNeverLeavesTheCopyUnderTheGamesName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  struct TemporaryRace {
    const char* temporary;
    bool in_lord;
    std::vector<std::string> command;
  };
  const TemporaryRace races[] = {
      {"QUOX.$$$", true, {"install", "--no-announce"}},
      {"QUOXCFG.$$$", false, {"install", "--no-announce"}},
      {"BAR1.BAK", true, {"install", "--announce"}},
      {"3RDPARTY.HOL", true, {"uninstall"}},
      {"MAINT.HOL", true, {"uninstall"}},
  };
  const int rounds = FullStress() ? 60 : 4;
  const std::string game_text = "the game's own file\r\n";
  int runs = 0, left = 0;
  long swaps = 0;
  for (const TemporaryRace& r : races) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(r.temporary) + " round " + std::to_string(round));
      RaceTree race;
      e2e::CliRun last_run;
      const bool uninstall = r.command[0] == "uninstall";
      WriteFileBytes(race.tree.Lord("3RDPARTY.DAT"),
                     e2e::kOtherModules + (uninstall ? e2e::kEntryLines : ""));
      WriteFileBytes(race.tree.Lord("MAINT.BAT"),
                     uninstall ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
      const std::string dir = r.in_lord ? race.tree.Lord("") : race.tree.ModuleDir("");
      WriteFileBytes(dir + "GAME.TXT", game_text);
      race.GiveAllToTheGame();
      {
        Swapper swapper(dir + r.temporary, dir + "GAME.TXT");
        last_run = e2e::RunCli(e2e::InTree(race.tree, r.command));
        swaps += swapper.swaps();
      }
      ++runs;
      const bool game_file_is_copy = testing_support::FileExists(dir + "GAME.TXT") &&
                                     ReadFileBytes(dir + "GAME.TXT") != game_text;
      int roots = 0;
      for (const std::string& d : {race.tree.Lord(""), race.tree.ModuleDir("")}) {
        for (const std::string& entry : NamesIn(d)) {
          struct stat st;
          if (::lstat((d + "/" + entry).c_str(), &st) == 0 && st.st_uid == 0 && entry != "quoxcfg")
            ++roots;
        }
      }
      left += game_file_is_copy || roots > 0;
      EXPECT_FALSE(game_file_is_copy) << ReadFileBytes(dir + "GAME.TXT") << e2e::Describe(last_run);
      EXPECT_EQ(roots, 0);
    }
  }
  std::printf(
      "temporary races: %d runs against %ld swaps, a copy left under the game's name or "
      "a file of root's in its tree: %d\n",
      runs, swaps, left);
}

}  // namespace
}  // namespace stress
