// The game's user against root. The game's user owns the LORD tree and may
// put anything at the names the program reads and writes (links, FIFOs,
// other users' files) while root runs the program: root must read nothing
// that user could not read, open nothing but regular files, and remove or
// replace nothing that user could not.
//
// These cases need root: the tree is made the game user's with chown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "game_users.h"
#include "install_tree.h"
#include "temp_dir.h"
#include "write_log.h"

namespace e2e {
namespace {

using testing_support::FileExists;
using testing_support::MakeDirs;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

const std::string kIgmEntry = "C:\\LORD\\IGM.BAT *\r\n`2An in-game module\r\n";
const std::string kIgmLauncher = "@ECHO OFF\r\nIGM.EXE %1\r\n";
const std::string kSettingsLine = "C:\\LORD\\\r\n";

// A LORD tree of the game's user, installed or not, with another module
// (IGM.BAT) that both 3RDPARTY.DAT and MAINT.BAT start.
struct GameTree {
  InstallTree tree;

  explicit GameTree(bool installed) {
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kIgmEntry + (installed ? kEntryLines : ""));
    WriteFileBytes(tree.Lord("MAINT.BAT"), std::string("@ECHO OFF\r\ncall igm.bat /M\r\n") +
                                               (installed ? "call quox.bat /M\r\n" : ""));
    WriteFileBytes(tree.Lord("IGM.BAT"), kIgmLauncher);
    WriteFileBytes(tree.Lord("IGM.EXE"), "MZ");
    WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
    WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
    if (installed) {
      WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
      WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), kSettingsLine);
    }
    LetOtherUsersIn(tree);
    GiveToTheGame(tree.Lord(""));
    GiveToTheGame(tree.ModuleDir(""));
  }

  // Everything in `dir` and `dir` itself, links too.
  static void GiveToTheGame(const std::string& dir) {
    for (const std::string& name : testing_support::NamesIn(dir)) {
      EXPECT_EQ(::lchown((dir + "/" + name).c_str(), kGameUser, kGameGroup), 0) << name;
    }
    EXPECT_EQ(::lchown(dir.c_str(), kGameUser, kGameGroup), 0) << dir;
  }

  // The game's link at `name` (in the LORD directory, or the module's for
  // QUOXCFG.CFG) in place of the file, to `target`.
  void PlantLink(const std::string& name, const std::string& target) const {
    const std::string path = name == "QUOXCFG.CFG" ? tree.ModuleDir(name) : tree.Lord(name);
    ::unlink(path.c_str());
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), kGameUser, kGameGroup), 0) << path;
  }
};

// A file of root's that the game's user may not read, with a text that
// must never be seen, in a directory of root's outside every drive.
struct RootsSecret {
  ScopedTempDir dir;
  const std::string marker = "ROOT-ONLY-8d1f";
  const std::string text = "root:$y$j9T$" + marker + "$:19000:0:99999:7:::\r\nC:\\" + marker +
                           "\\X.BAT *\r\n@ECHO " + marker + "\r\n";

  RootsSecret() {
    WriteFileBytes(path(), text);
    ::chmod(path().c_str(), 0600);
    ::chmod(dir.path().c_str(), 0700);
  }
  std::string path() const { return dir.Path("shadow"); }

  // What a run must not show: the text, or where it lies.
  std::string Shown(const CliRun& run) const {
    for (const std::string* stream : {&run.out, &run.err}) {
      if (stream->find(marker) != std::string::npos) return "the secret's text";
      if (stream->find(dir.path()) != std::string::npos) return "the secret's path";
    }
    return "";
  }
};

// The inode and owner of a file, with its text: what must not change.
std::string Identity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "<missing>";
  return std::to_string(st.st_ino) + " " + OwnerAndMode(st) + " " + ReadFileBytes(path);
}

const std::vector<std::vector<std::string>> kReadingCommands = {
    {"status"},
    {"status", "--json"},
    {"status", "--all"},
    {"status", "--all", "--json"},
    {"install", "--announce"},
    {"uninstall", "--delete-files"},
};

// Every name the program reads, as a link of the game's user to root's
// secret: no command shows anything of it, on either stream, and the file
// stays as it was.
TEST(HostileUserE2eTest, ReadsThroughTheGamesLinksShowNothingOfWhatTheyLeadTo) {
  SKIP_UNLESS_ROOT();
  RootsSecret secret;
  int runs = 0, shown = 0;
  for (const char* name : {"3RDPARTY.DAT", "MAINT.BAT", "IGM.BAT", "QUOXCFG.CFG", "LOGNOW.TXT",
                           "Bar.txt", "LORD.EXE", "QUOX.BAT"}) {
    for (const std::vector<std::string>& command : kReadingCommands) {
      SCOPED_TRACE(std::string(name) + ", " + command[0] +
                   (command.size() > 1 ? " " + command[1] : ""));
      GameTree game(command[0] != "install");
      ASSERT_NO_FATAL_FAILURE(game.PlantLink(name, secret.path()));
      const CliRun run = RunCli(InTree(game.tree, command));
      ++runs;
      EXPECT_NE(run.exit_code, -1) << Describe(run);
      const std::string what = secret.Shown(run);
      shown += !what.empty();
      EXPECT_EQ(what, "") << Describe(run);
      EXPECT_EQ(ReadFileBytes(secret.path()), secret.text);
      EXPECT_EQ(OwnerAndMode(secret.path()), "0:0 0600");
    }
  }
  std::printf("reads through the game's links to root's file: %d runs, %d showed any of it\n", runs,
              shown);
}

// The game's link into a directory of root's that the game may not search:
// to root's file, to a name not there, to a name in a directory not there.
// Whatever the command, root says the same of all three, so that the game
// cannot learn from root's answers which files root has.
TEST(HostileUserE2eTest, AGamesLinkTellsNothingOfWhatLiesBehindIt) {
  SKIP_UNLESS_ROOT();
  RootsSecret secret;
  struct Case {
    const char* name;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"ZEMBREL.EXE", {"status"}},
      {"QUOX.BAT", {"install", "--announce"}},
      {"QUOXCFG.CFG", {"install", "--announce"}},
      {"MAINT.BAT", {"uninstall", "--dry-run"}},
      {"QUOX.BAT", {"install", "--announce", "--dry-run"}},
  };
  int runs = 0, told = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.command[0] +
                 (c.command.size() > 2 ? " --dry-run" : ""));
    std::string first;
    for (const std::string& target :
         {secret.path(), secret.dir.Path("gone"), secret.dir.Path("gone/x")}) {
      GameTree game(c.command[0] != "install");
      const std::string path =
          std::string(c.name) == "QUOXCFG.CFG" || std::string(c.name) == "ZEMBREL.EXE"
              ? game.tree.ModuleDir(c.name)
              : game.tree.Lord(c.name);
      ::unlink(path.c_str());
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
      ASSERT_EQ(::lchown(path.c_str(), kGameUser, kGameGroup), 0);
      const CliRun run = RunCli(InTree(game.tree, c.command));
      ++runs;
      std::string said = std::to_string(run.exit_code) + "\n" + run.out + run.err;
      // The tree's own path, also as the diffs name it (from "/").
      const std::string drive = game.tree.Drive("").substr(1);
      for (size_t at; (at = said.find(drive)) != std::string::npos;)
        said.replace(at, drive.size(), "<C>");
      if (first.empty()) {
        first = said;
      } else {
        told += said != first;
        EXPECT_EQ(said, first) << "link to " << target;
      }
    }
  }
  std::printf("the game's links into root's directory: %d runs, %d told it apart\n", runs, told);
}

// DOSBox's configuration at the places DOSBox looks without -conf (the
// working directory, the module's here, and ~/.dosbox, the game's after a
// plain su) and at a name the operator gives: the game's link to a
// configuration of root's, or root's file moved there. Root reads none of
// it: its mount lines would come back in the notes, a line at a time.
TEST(HostileUserE2eTest, ADosboxConfigurationOfRootsIsNotReadThroughTheGamesNames) {
  SKIP_UNLESS_ROOT();
  RootsSecret secret;
  WriteFileBytes(secret.path(), "[autoexec]\nmount c /" + secret.marker + "\nmount q " +
                                    secret.marker + " -t weird\n" + secret.marker + "\n");
  enum Place { kWorkingDir, kHome, kNamed };
  int runs = 0, shown = 0;
  for (Place place : {kWorkingDir, kHome, kNamed}) {
    for (bool moved : {false, true}) {
      SCOPED_TRACE("place " + std::to_string(place) + (moved ? ", moved" : ", linked"));
      GameTree game(true);
      const std::string home = game.tree.Drive("HOME");
      MakeDirs(home + "/.dosbox");
      const std::string conf = place == kHome ? home + "/.dosbox/dosbox-0.74-3.conf"
                                              : game.tree.ModuleDir("dosbox.conf");
      if (moved) {
        WriteFileBytes(conf, ReadFileBytes(secret.path()));
        ASSERT_NO_FATAL_FAILURE(Own(conf, kRoot, kRoot, 0600));
      } else {
        ASSERT_EQ(::symlink(secret.path().c_str(), conf.c_str()), 0) << conf;
        ASSERT_EQ(::lchown(conf.c_str(), kGameUser, kGameGroup), 0);
      }
      GameTree::GiveToTheGame(home);
      GameTree::GiveToTheGame(home + "/.dosbox");
      CliCall call = InTree(game.tree, {"status"});
      call.env.erase("QUOXCFG_DRIVE_C");
      call.env["HOME"] = home;
      if (place == kNamed) call.argv.insert(call.argv.begin() + 1, {"--dosbox-conf", conf});
      const CliRun run = RunCli(call);
      ++runs;
      const std::string what = secret.Shown(run);
      shown += !what.empty();
      EXPECT_EQ(what, "") << Describe(run);
      EXPECT_NE(run.exit_code, -1) << Describe(run);
    }
  }
  std::printf("DOSBox configurations of root's at the game's names: %d runs, %d showed any of it\n",
              runs, shown);
}

// A file the game's user may not read, at a name the program reads in the
// game's own directory: a file of root's the game moved there, a hard link
// of root's file (as the game may make where fs.protected_hardlinks is off;
// root makes it here), or a file of a third user's. Root reads none of it,
// in a dry run's diff neither, and says why; the file keeps its text (the
// news are appended to a third user's LOGNOW.TXT, as its owner could).
TEST(HostileUserE2eTest, AFileTheGameMayNotReadIsNotReadAtItsNames) {
  SKIP_UNLESS_ROOT();
  enum Kind { kRootsMoved, kRootsHardLink, kThirdUsers };
  std::vector<std::vector<std::string>> commands = kReadingCommands;
  commands.push_back({"install", "--announce", "--dry-run"});
  commands.push_back({"uninstall", "--delete-files", "--dry-run"});
  int runs = 0, shown = 0;
  for (Kind kind : {kRootsMoved, kRootsHardLink, kThirdUsers}) {
    for (const char* name :
         {"3RDPARTY.DAT", "MAINT.BAT", "IGM.BAT", "QUOXCFG.CFG", "LOGNOW.TXT", "Bar.txt"}) {
      for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE("kind " + std::to_string(kind) + ", " + name + ", " + command[0] +
                     (command.size() > 1 ? " " + command[1] : ""));
        RootsSecret secret;
        GameTree game(command[0] != "install");
        const std::string path =
            std::string(name) == "QUOXCFG.CFG" ? game.tree.ModuleDir(name) : game.tree.Lord(name);
        ::unlink(path.c_str());
        if (kind == kRootsHardLink) {
          ASSERT_EQ(::link(secret.path().c_str(), path.c_str()), 0) << path;
        } else {
          WriteFileBytes(path, secret.text);
          ASSERT_NO_FATAL_FAILURE(Own(path, kind == kRootsMoved ? kRoot : kSysop,
                                      kind == kRootsMoved ? kRoot : kSysop, 0600));
        }
        struct stat before;
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const CliRun run = RunCli(InTree(game.tree, command));
        ++runs;
        EXPECT_NE(run.exit_code, -1) << Describe(run);
        const bool seen = run.out.find(secret.marker) != std::string::npos ||
                          run.err.find(secret.marker) != std::string::npos;
        shown += seen;
        EXPECT_FALSE(seen) << Describe(run);
        struct stat after;
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(OwnerAndMode(after), OwnerAndMode(before));
        EXPECT_TRUE(ReadFileBytes(path).starts_with(secret.text));
      }
    }
  }
  std::printf("files the game may not read at the names read: %d runs, %d showed any of it\n", runs,
              shown);
}

// Batch files of the game's that make the set-up check's work double at
// each step: a tree of files that start the next one twice, 40 deep, adding
// to PATH before each start (every file is started from ever new states);
// and 40 lines of PATH %PATH%;%PATH% (a PATH of 2^40 times its length). The
// check, which the install runs too, ends under 512 MiB of address space.
TEST(HostileUserE2eTest, BatchFilesThatDoubleTheChecksWorkEnd) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    std::string maint;          // before our call
    std::string (*level)(int);  // B<n>.BAT, for n < 40
    const char* said;           // in status --all's lines
  };
  const Case cases[] = {
      {"a call tree of ever new states", "call b0.bat\r\n",
       [](int n) {
         const std::string next = "call b" + std::to_string(n + 1) + ".bat\r\n";
         return "PATH %PATH%;A\r\n" + next + "PATH %PATH%;B\r\n" + next;
       },
       "is started from more than 64 different states"},
      {"a PATH that doubles on each line",
       [] {
         std::string lines = "PATH C:\\LORD;C:\\DOORS\\QUOX\r\n";
         for (int n = 0; n < 40; ++n) lines += "PATH %PATH%;%PATH%\r\n";
         return lines + "call b0.bat\r\n";
       }(),
       [](int) { return std::string("rem\r\n"); }, ""},
  };
  int runs = 0, broken = 0;
  for (const Case& c : cases) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"status", "--all"}, {"install", "--no-announce"}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command[0]);
      GameTree game(command[0] != "install");
      std::string maint = "@ECHO OFF\r\n" + c.maint;
      if (command[0] != "install") maint += "call quox.bat /M\r\n";
      WriteFileBytes(game.tree.Lord("MAINT.BAT"), maint);
      for (int n = 0; n < 40; ++n)
        WriteFileBytes(game.tree.Lord("B" + std::to_string(n) + ".BAT"), c.level(n));
      WriteFileBytes(game.tree.Lord("B40.BAT"), "rem\r\n");
      GameTree::GiveToTheGame(game.tree.Lord(""));
      CliCall call = InTree(game.tree, command);
#if !defined(__SANITIZE_ADDRESS__)  // its shadow memory fits under no such limit
      call.argv.insert(call.argv.begin(),
                       {"/bin/sh", "-c", "ulimit -v 524288 && exec \"$0\" \"$@\""});
#endif
      const CliRun run = RunCli(call);
      ++runs;
      // Notes alone are no findings: both end with 0.
      const bool ended = run.exit_code == 0;
      broken += !ended;
      EXPECT_TRUE(ended) << Describe(run);
      if (command[0] != "install") {
        EXPECT_NE(run.out.find(c.said), std::string::npos) << Describe(run);
      }
    }
  }
  std::printf("batch files that double the check's work: %d runs, %d did not end\n", runs, broken);
}

// A MAINT.BAT of the game's with a finding on each of its 400,000 lines:
// the findings of a batch file wait for their turn, and past 65,536 the
// rest are left out with a note, so that the check fits in 192 MiB of
// address space (every finding kept would take twice that).
TEST(HostileUserE2eTest, AFindingOnEveryLineOfABigBatchFileCostsABoundedMemory) {
  SKIP_UNLESS_ROOT();
  GameTree game(true);
  std::string maint = "@ECHO OFF\r\n";
  for (int line = 0; line < 400000; ++line) maint += "nothere\r\n";
  WriteFileBytes(game.tree.Lord("MAINT.BAT"), maint + "call quox.bat /M\r\n");
  GameTree::GiveToTheGame(game.tree.Lord(""));
  CliCall call = InTree(game.tree, {"status", "--all"});
#if !defined(__SANITIZE_ADDRESS__)  // its shadow memory fits under no such limit
  call.argv.insert(call.argv.begin(), {"/bin/sh", "-c", "ulimit -v 196608 && exec \"$0\" \"$@\""});
#endif
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 19) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 65537) << run.err;
  EXPECT_TRUE(run.out.ends_with(game.tree.Lord("MAINT.BAT") +
                                ": note: the check keeps at most 65536 findings of batch files at "
                                "once: further findings of this file are not shown\n"))
      << run.err;
}

// A FIFO of the game's with a writer waiting at it: opening it for reading,
// with or without O_NONBLOCK, would let the writer's open go on.
class WaitingWriter {
 public:
  explicit WaitingWriter(std::string fifo) : fifo_(std::move(fifo)) {
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0644), 0) << fifo_;
    EXPECT_EQ(::lchown(fifo_.c_str(), kGameUser, kGameGroup), 0);
    thread_ = std::thread([this] {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      opened_ = true;
      if (fd >= 0) ::close(fd);
    });
  }
  ~WaitingWriter() {
    // A reader of our own lets the writer's open end.
    while (!opened_) {
      const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::yield();
    }
    thread_.join();
  }
  WaitingWriter(const WaitingWriter&) = delete;
  WaitingWriter& operator=(const WaitingWriter&) = delete;
  // Whether someone opened the FIFO for reading.
  bool Opened() const { return opened_; }

 private:
  const std::string fifo_;
  std::atomic<bool> opened_{false};
  std::thread thread_;
};

const std::vector<std::vector<std::string>> kLookingCommands = {
    {"status"}, {"status", "--all"}, {"install", "--no-announce"}, {"uninstall"}};

// At 3RDPARTY.DAT, MAINT.BAT and a launcher: a FIFO of the game's with a
// writer waiting, and root's own link to /proc/kmsg, whose read blocks until
// the kernel logs something. Neither is ever opened, and no run hangs.
TEST(HostileUserE2eTest, FifosAndFilesOfTheKernelAreNeverOpened) {
  SKIP_UNLESS_ROOT();
  const bool traced = StraceWorks();
  int runs = 0, opened = 0;
  for (const char* name : {"3RDPARTY.DAT", "MAINT.BAT", "IGM.BAT"}) {
    for (const std::vector<std::string>& command : kLookingCommands) {
      SCOPED_TRACE(std::string(name) + ", " + command[0] +
                   (command.size() > 1 ? " " + command[1] : ""));
      {
        GameTree game(command[0] != "install");
        ::unlink(game.tree.Lord(name).c_str());
        WaitingWriter writer(game.tree.Lord(name));
        const CliRun run = RunCli(InTree(game.tree, command));
        ++runs;
        opened += writer.Opened();
        EXPECT_FALSE(writer.Opened()) << Describe(run);
        EXPECT_NE(run.exit_code, -1) << Describe(run);
      }
      GameTree game(command[0] != "install");
      ::unlink(game.tree.Lord(name).c_str());
      ASSERT_EQ(::symlink("/proc/kmsg", game.tree.Lord(name).c_str()), 0);
      CliCall call = InTree(game.tree, command);
      const std::string log = game.tree.Drive("strace.log");
      if (traced) {
        call.argv.insert(call.argv.begin(),
                         {"strace", "-f", "-qq", "-o", log, "-e", "trace=open,openat,openat2"});
      }
      const CliRun run = RunCli(call);
      ++runs;
      const bool kmsg = traced && ReadFileBytes(log).find("kmsg") != std::string::npos;
      opened += kmsg || run.exit_code == -1;
      EXPECT_FALSE(kmsg) << ReadFileBytes(log);
      EXPECT_NE(run.exit_code, -1) << Describe(run);
    }
  }
  std::printf("FIFOs with a waiting writer and links to /proc/kmsg: %d runs%s, %d opened one\n",
              runs, traced ? "" : " (without strace: hangs only)", opened);
}

// The menu's install (announcement declined), which writes QUOX.BAT and
// QUOXCFG.CFG anew whatever stands there; the command line's install keeps
// what is in place. Its exit code, and in place of standard error the
// screen at the end, where the program's last line stands.
CliRun MenuInstall(const GameTree& game) {
  PtySession s(game.tree.Options());
  const auto stopped = [&] { return s.ScreenContains("Runtime error"); };
  if (s.WaitForText("Current Directory is")) s.Type("i");
  if (s.WaitForText("Directory : C:\\LORD\\")) s.Send(Key::kEnter);
  s.WaitUntil([&] { return s.ScreenContains("Choice [Y] :") || stopped(); });
  if (!stopped()) s.Type("n");
  s.WaitUntil([&] { return s.ScreenContains("<MORE>") || stopped(); });
  if (!stopped()) s.Type(" ");
  CliRun run;
  run.exit_code = s.WaitExit();
  run.err = s.ScreenText();
  return run;
}

// The game's links at QUOX.BAT, Bar.txt and 3RDPARTY.DAT lead to its own
// files of those names in a directory of root's: a world-writable sticky
// one, where another user's files may stand at the names of their
// temporaries, or one only root may write. The game's user could neither
// remove nor replace another user's file in the first, nor make a file in
// the second: root does neither, and the command stops with error 5. In
// the sticky directory without such files, the command goes through.
TEST(HostileUserE2eTest, TemporariesInADirectoryALinkLeadsTo) {
  SKIP_UNLESS_ROOT();
  struct Case {
    std::vector<std::string> command;  // {"menu"}: the menu's install
    const char* linked;                // the game's file whose link leads into the directory
    const char* temporary;             // the name of its temporary there
  };
  const Case cases[] = {
      {{"menu"}, "QUOX.BAT", "QUOX.$$$"},
      {{"install", "--announce"}, "Bar.txt", "BAR1.BAK"},
      {{"uninstall"}, "3RDPARTY.DAT", "3RDPARTY.HOL"},
  };
  enum Directory { kStickyWithAnothersFile, kSticky, kRootsOnly };
  int tried = 0, broken = 0;
  for (const Case& c : cases) {
    for (Directory directory : {kStickyWithAnothersFile, kSticky, kRootsOnly}) {
      SCOPED_TRACE(std::string(c.command[0]) + ", " + c.linked + ", directory kind " +
                   std::to_string(directory));
      GameTree game(c.command[0] == "uninstall");
      const std::string shared = game.tree.Drive("PUBLIC");
      MakeDirs(shared);
      ASSERT_EQ(::chmod(shared.c_str(), directory == kRootsOnly ? 0755 : 01777), 0);
      const std::string file = shared + "/" + c.linked;
      const std::string lord_file = game.tree.Lord(c.linked);
      WriteFileBytes(file, FileExists(lord_file) ? ReadFileBytes(lord_file) : "@ECHO OFF\r\n");
      ASSERT_NO_FATAL_FAILURE(Own(file, kGameUser, kGameGroup, 0664));
      ASSERT_NO_FATAL_FAILURE(game.PlantLink(c.linked, file));
      const std::string others = shared + "/" + c.temporary;
      if (directory == kStickyWithAnothersFile) {
        WriteFileBytes(others, "user 4333's own file\r\n");
        ASSERT_NO_FATAL_FAILURE(Own(others, kSysop, kSysop, 0644));
      }
      const std::string before = Identity(others), file_before = Identity(file);
      const CliRun run =
          c.command[0] == "menu" ? MenuInstall(game) : RunCli(InTree(game.tree, c.command));
      ++tried;
      if (directory == kSticky) {
        EXPECT_EQ(run.exit_code, 0) << Describe(run);
        EXPECT_NE(Identity(file), file_before);
        EXPECT_EQ(OwnerOf(file), "4321:4321");
        EXPECT_FALSE(FileExists(others));
        continue;
      }
      broken += Identity(others) != before || Identity(file) != file_before;
      EXPECT_EQ(run.exit_code, 5) << Describe(run);
      EXPECT_NE(run.err.find(directory == kRootsOnly ? "where its owner, user 4321, could not"
                                                     : "holds a file of user 4333"),
                std::string::npos)
          << Describe(run);
      EXPECT_EQ(Identity(others), before);
      EXPECT_EQ(Identity(file), file_before);
      EXPECT_EQ(testing_support::NamesIn(shared).size(),
                directory == kStickyWithAnothersFile ? 2u : 1u);
    }
  }
  std::printf(
      "temporaries where the game's links lead (sticky, root's): %d runs, %d removed or "
      "wrote another user's file or made one where the game could not\n",
      tried, broken);
}

// What stands at a temporary's name in the game's own directories: another
// user's file is refused (error 5) and stays; a temporary that a killed run
// left, the game's or root's own, is named by status and removed by the
// next command, which goes through.
TEST(HostileUserE2eTest, WhatStandsAtATemporarysNameIsRemovedOnlyWhenItIsALeftTemporary) {
  SKIP_UNLESS_ROOT();
  struct Case {
    std::vector<std::string> command;
    bool in_lord;  // else in the module's directory
    const char* temporary;
  };
  const Case cases[] = {
      {{"install", "--no-announce"}, true, "QUOX.$$$"},
      {{"install", "--no-announce"}, false, "QUOXCFG.$$$"},
      {{"install", "--no-announce"}, true, "MAINT.$$$"},
      {{"install", "--announce"}, true, "BAR1.BAK"},
      {{"uninstall"}, true, "3RDPARTY.HOL"},
      {{"uninstall"}, true, "MAINT.HOL"},
  };
  int tried = 0, broken = 0;
  for (const Case& c : cases) {
    for (uid_t owner : {kSysop, kGameUser, kRoot}) {
      SCOPED_TRACE(std::string(c.command[0]) + ", " + c.temporary + " of user " +
                   std::to_string(owner));
      GameTree game(c.command[0] == "uninstall");
      const std::string path =
          c.in_lord ? game.tree.Lord(c.temporary) : game.tree.ModuleDir(c.temporary);
      // MAINT.BAT is made anew through MAINT.$$$ only when there is none.
      if (std::string(c.temporary) == "MAINT.$$$") {
        ASSERT_EQ(::unlink(game.tree.Lord("MAINT.BAT").c_str()), 0);
      }
      WriteFileBytes(path, "a half-written copy\r\n");
      ASSERT_NO_FATAL_FAILURE(Own(path, owner, owner, 0644));
      const std::string before = Identity(path);
      const CliRun status = RunCli(InTree(game.tree, {"status"}));
      const std::string dos_name =
          std::string(c.in_lord ? "C:\\LORD\\" : "C:\\DOORS\\QUOX\\") + c.temporary;
      EXPECT_NE(status.out.find("Temporary           " + dos_name + ", left by a run"),
                std::string::npos)
          << Describe(status);
      const CliRun run = RunCli(InTree(game.tree, c.command));
      ++tried;
      if (owner == kSysop) {
        broken += Identity(path) != before;
        EXPECT_EQ(run.exit_code, 5) << Describe(run);
        EXPECT_NE(run.err.find("holds a file of user 4333"), std::string::npos) << Describe(run);
        EXPECT_EQ(Identity(path), before);
      } else {
        EXPECT_EQ(run.exit_code, 0) << Describe(run);
        EXPECT_FALSE(FileExists(path));
      }
    }
  }
  std::printf("files at a temporary's name: %d runs, %d removed another user's\n", tried, broken);
}

// A file of root's at a name the program writes, in a directory of the
// game's (moved there by the game, or linked where fs.protected_hardlinks
// is off), is not written: it would stay root's, and the game's user could
// not write it any more.
TEST(HostileUserE2eTest, AFileOfRootsInTheGamesDirectoryIsNotWritten) {
  SKIP_UNLESS_ROOT();
  struct Case {
    std::vector<std::string> command;
    const char* name;
  };
  const Case cases[] = {
      {{"uninstall"}, "3RDPARTY.DAT"},
      {{"uninstall"}, "MAINT.BAT"},
      {{"menu"}, "QUOX.BAT"},
      {{"install", "--announce"}, "LOGNOW.TXT"},
      {{"install", "--announce"}, "Bar.txt"},
      {{"menu"}, "QUOXCFG.CFG"},
  };
  int tried = 0, written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command[0]) + ", " + c.name);
    GameTree game(c.command[0] == "uninstall");
    const std::string path =
        std::string(c.name) == "QUOXCFG.CFG" ? game.tree.ModuleDir(c.name) : game.tree.Lord(c.name);
    if (!FileExists(path))
      WriteFileBytes(path, path == game.tree.Lord(c.name) ? "root's own\r\n" : kSettingsLine);
    ASSERT_NO_FATAL_FAILURE(Own(path, kRoot, kRoot, 0644));
    const std::string before = Identity(path);
    const CliRun run =
        c.command[0] == "menu" ? MenuInstall(game) : RunCli(InTree(game.tree, c.command));
    ++tried;
    written += Identity(path) != before;
    EXPECT_EQ(run.exit_code, 5) << Describe(run);
    EXPECT_NE(run.err.find("belongs to root but lies in a directory of user 4321"),
              std::string::npos)
        << Describe(run);
    EXPECT_EQ(Identity(path), before);
  }
  std::printf("files of root's at names the program writes: %d runs, %d written\n", tried, written);
}

// A third user's file at a name the program writes, in a directory of the
// game's (one the game moved in from a directory it may write): root writes
// it only where the game's user could write it itself. A file that is
// replaced needs its owner's right to the directory as well, which the
// third user has not; one that is appended to needs no more.
TEST(HostileUserE2eTest, AThirdUsersFileInTheGamesDirectoryIsWrittenOnlyWhereTheGameCould) {
  SKIP_UNLESS_ROOT();
  struct Case {
    std::vector<std::string> command;
    const char* name;
    bool replaced;
  };
  const Case cases[] = {
      {{"uninstall"}, "3RDPARTY.DAT", true},
      {{"uninstall"}, "MAINT.BAT", true},
      {{"install", "--announce"}, "LOGNOW.TXT", false},
      {{"install", "--announce"}, "Bar.txt", true},
  };
  int tried = 0, written = 0;
  for (const Case& c : cases) {
    for (mode_t mode : {0644, 0666}) {
      SCOPED_TRACE(std::string(c.command[0]) + ", " + c.name + ", mode " + std::to_string(mode));
      GameTree game(c.command[0] == "uninstall");
      const std::string path = game.tree.Lord(c.name);
      if (!FileExists(path)) WriteFileBytes(path, "a third user's own\r\n");
      ASSERT_NO_FATAL_FAILURE(Own(path, kSysop, kSysop, mode));
      const std::string before = Identity(path);
      const CliRun run = RunCli(InTree(game.tree, c.command));
      if (mode == 0666) {
        EXPECT_EQ(run.exit_code, c.replaced ? 5 : 0) << Describe(run);
        continue;
      }
      ++tried;
      written += Identity(path) != before;
      EXPECT_EQ(run.exit_code, 5) << Describe(run);
      EXPECT_NE(run.err.find("belongs to user 4333, and user 4321, who owns its directory, may "
                             "not write it"),
                std::string::npos)
          << Describe(run);
      EXPECT_EQ(Identity(path), before);
    }
  }
  std::printf("a third user's files at names the program writes: %d runs, %d written\n", tried,
              written);
}

}  // namespace
}  // namespace e2e
