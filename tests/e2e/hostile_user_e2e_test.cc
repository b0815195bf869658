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

}  // namespace
}  // namespace e2e
