// An uninstall of a large module list, killed at random moments: afterwards
// 3RDPARTY.DAT and MAINT.BAT are each the old or the new file, whole. SIGTERM
// and SIGHUP end the program with the terminal given back and nothing
// half-written. A temporary left by one killed run must not trouble the next.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

struct ModuleList {
  std::string old_text, new_text;
};

// About 24 MB of other modules' entries with the module's entry near the
// end, so that the filter is busy for a good while before it finds it.
const ModuleList& LargeModuleList() {
  static const ModuleList list = [] {
    std::string body;
    for (int i = 0; body.size() < (24u << 20); ++i) {
      body += "C:\\LORD\\MOD" + std::to_string(i) + ".BAT *\r\n`2Module number " +
              std::to_string(i) + " of the big list.\r\n";
    }
    ModuleList l;
    l.old_text = body + e2e::kEntryLines + "C:\\LORD\\LAST.BAT *\r\nLast.\r\n";
    l.new_text = body + "C:\\LORD\\LAST.BAT *\r\nLast.\r\n";
    return l;
  }();
  return list;
}

const std::string kOldMaint = "@ECHO OFF\r\nquox.bat /M\r\n";
const std::string kNewMaint = "@ECHO OFF\r\n";

void PlantUninstall(const e2e::InstallTree& tree) {
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), LargeModuleList().old_text);
  WriteFileBytes(tree.Lord("MAINT.BAT"), kOldMaint);
}

// "old", "new" or "DAMAGED" for each of the two files.
std::string Judge(const std::string& got, const std::string& old_text,
                  const std::string& new_text) {
  if (got == old_text) return "old";
  if (got == new_text) return "new";
  return "DAMAGED";
}

struct Judgement {
  std::string list, maint;
  bool damaged() const { return list == "DAMAGED" || maint == "DAMAGED"; }
};

Judgement JudgeTree(const e2e::InstallTree& tree) {
  return {Judge(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), LargeModuleList().old_text,
                LargeModuleList().new_text),
          Judge(ReadFileBytes(tree.Lord("MAINT.BAT")), kOldMaint, kNewMaint)};
}

// Shown as the last pause before the filter begins (the screen is brought up
// to date when the program waits, so the third dot shows only after it).
const char kFilterStarts[] = "Examining 3RDPARTY.DAT file..";

// Starts an uninstall and sends `sig` `delay` after the filter has started,
// while the program is still running.
int UninstallAndSignal(const e2e::InstallTree& tree, int sig, std::chrono::microseconds delay,
                       bool* modes_restored) {
  e2e::PtySession session(tree.Options());
  EXPECT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("u");
  EXPECT_TRUE(session.WaitForText(kFilterStarts));
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) session.Pump();
  kill(session.pid(), sig);
  int code = session.WaitExit(std::chrono::seconds(30));
  *modes_restored = session.ModesAsAtStart();
  return code;
}

// How long an uninstall runs from the start of the filter to its farewell.
std::chrono::microseconds UninstallDuration() {
  e2e::InstallTree tree;
  PlantUninstall(tree);
  e2e::PtySession session(tree.Options());
  EXPECT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("u");
  EXPECT_TRUE(session.WaitForText(kFilterStarts));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(session.WaitForText("successfully un-installed", std::chrono::seconds(60)));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(JudgeTree(tree).list, "new");
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

TEST(StressKillTest, KilledAtRandomMomentsEveryFileIsOldOrNewWhole) {
  const auto span = UninstallDuration();
  const int kills = FullStress() ? 200 : 8;
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span.count());
  e2e::InstallTree tree;  // one tree for all: each run meets the last run's leftovers
  int damaged = 0, old_files = 0, new_files = 0, mid_filter = 0;
  for (int i = 0; i < kills; ++i) {
    PlantUninstall(tree);
    bool restored = false;
    const std::chrono::microseconds at(moment(random));
    int code = UninstallAndSignal(tree, SIGKILL, at, &restored);
    Judgement j = JudgeTree(tree);
    (j.list == "old" ? old_files : new_files) += 1;
    mid_filter += testing_support::FileExists(tree.Lord("3RDPARTY.HOL"));
    if (j.damaged()) {
      ++damaged;
      ADD_FAILURE() << "kill " << i << " at " << at.count() << " us (seed " << seed << ", exit "
                    << code << "): 3RDPARTY.DAT " << j.list << ", MAINT.BAT " << j.maint;
    }
  }
  // What the killed runs left behind does not stop the next uninstall.
  PlantUninstall(tree);
  Outcome after = DriveRun(tree.Options(), 'u');
  EXPECT_EQ(after.exit_code, 0) << after.seen << after.screen;
  EXPECT_EQ(JudgeTree(tree).list, "new");
  EXPECT_EQ(JudgeTree(tree).maint, "new");
  EXPECT_FALSE(testing_support::FileExists(tree.Lord("3RDPARTY.HOL")));
  std::printf(
      "SIGKILL: %d kills over %ld ms from the filter's start (seed %u): 3RDPARTY.DAT old %d, new "
      "%d; "
      "%d killed while the copy was being written; files damaged %d\n",
      kills, static_cast<long>(span.count() / 1000), seed, old_files, new_files, mid_filter,
      damaged);
  EXPECT_EQ(damaged, 0);
}

// The files of a directory that belong to root.
int RootsFilesIn(const std::string& dir) {
  int roots = 0;
  for (const std::string& name : testing_support::NamesIn(dir)) {
    struct stat st;
    roots += ::lstat((dir + "/" + name).c_str(), &st) == 0 && st.st_uid == 0;
  }
  return roots;
}

// Killed as root in a tree of the game's user, a run leaves no file of
// root's there: its temporary is the game's from the moment it is made, and
// the next run removes it.
TEST(StressKillTest, KilledInATreeOfTheGamesNoFileOfRootsIsLeftThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  const auto span = UninstallDuration();
  const int kills = FullStress() ? 200 : 8;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, span.count());
  e2e::InstallTree tree;
  auto give_to_the_game = [&] {
    for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
      for (const std::string& name : testing_support::NamesIn(dir))
        ::lchown((dir + "/" + name).c_str(), 4321, 4321);
      ::lchown(dir.c_str(), 4321, 4321);
    }
  };
  int roots_left = 0, temporaries_left = 0, damaged = 0;
  for (int i = 0; i < kills; ++i) {
    PlantUninstall(tree);
    give_to_the_game();
    bool restored = false;
    UninstallAndSignal(tree, SIGKILL, std::chrono::microseconds(moment(random)), &restored);
    temporaries_left += testing_support::FileExists(tree.Lord("3RDPARTY.HOL"));
    const int roots = RootsFilesIn(tree.Lord("")) + RootsFilesIn(tree.ModuleDir(""));
    roots_left += roots > 0;
    damaged += JudgeTree(tree).damaged();
    EXPECT_EQ(roots, 0) << "kill " << i;
  }
  PlantUninstall(tree);
  give_to_the_game();
  Outcome after = DriveRun(tree.Options(), 'u');
  EXPECT_EQ(after.exit_code, 0) << after.seen << after.screen;
  EXPECT_FALSE(testing_support::FileExists(tree.Lord("3RDPARTY.HOL")));
  EXPECT_EQ(damaged, 0);
  std::printf(
      "SIGKILL in a tree of the game's: %d kills, %d left a temporary (the game's), %d left "
      "a file of root's, files damaged %d\n",
      kills, temporaries_left, roots_left, damaged);
}

TEST(StressKillTest, TerminateAndHangUpGiveTheTerminalBackAndHalfWriteNothing) {
  const auto span = UninstallDuration();
  const int rounds = FullStress() ? 20 : 2;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, span.count());
  for (int sig : {SIGTERM, SIGHUP}) {
    for (int i = 0; i < rounds; ++i) {
      e2e::InstallTree tree;
      PlantUninstall(tree);
      bool restored = false;
      const std::chrono::microseconds at(moment(random));
      int code = UninstallAndSignal(tree, sig, at, &restored);
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + std::to_string(at.count()) + " us");
      EXPECT_NE(code, -1) << "the program did not end";
      EXPECT_TRUE(restored);
      Judgement j = JudgeTree(tree);
      EXPECT_FALSE(j.damaged()) << "3RDPARTY.DAT " << j.list << ", MAINT.BAT " << j.maint;
    }
  }
}

// A terminal window closed in the middle of an uninstall: the pseudo-terminal's
// master side goes away, the program gets its hang-up and its input ends. It
// must end (not spin or hang) and leave each file old or new.
class ClosableTerminal {
 public:
  explicit ClosableTerminal(const e2e::InstallTree& tree) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0 || chdir(tree.ModuleDir("").c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("QUOXCFG_DRIVE_C", tree.Lord("..").c_str(), 1);
      std::string program = tree.ModuleDir("quoxcfg");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
  }
  ~ClosableTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // Reads what the program writes until `text` has come, or `until`.
  bool ReadUntil(const std::string& text, std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
      if (!text.empty() && output_.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Close() {
    close(master_);
    master_ = -1;
  }
  // Whether the program ended within the safety net of half a minute.
  bool Ended() {
    for (int i = 0; i < 3000 && !ended_; ++i) {
      ended_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended_) usleep(10000);
    }
    return ended_;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

TEST(StressKillTest, ClosingTheTerminalEndsTheRunAndHalfWritesNothing) {
  const int rounds = FullStress() ? 20 : 2;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment_ms(0, 600);
  for (int i = 0; i < rounds; ++i) {
    e2e::InstallTree tree;
    PlantUninstall(tree);
    ClosableTerminal terminal(tree);
    ASSERT_TRUE(terminal.started());
    auto now = std::chrono::steady_clock::now;
    EXPECT_TRUE(terminal.ReadUntil("Current Directory", now() + std::chrono::seconds(10)));
    terminal.Type("u");
    EXPECT_TRUE(terminal.ReadUntil("Examining 3RDPARTY", now() + std::chrono::seconds(10)));
    const long at = moment_ms(random);
    terminal.ReadUntil("", now() + std::chrono::milliseconds(at));
    terminal.Close();
    SCOPED_TRACE("closed " + std::to_string(at) + " ms after the examination began");
    EXPECT_TRUE(terminal.Ended()) << "the program went on without its terminal";
    Judgement j = JudgeTree(tree);
    EXPECT_FALSE(j.damaged()) << "3RDPARTY.DAT " << j.list << ", MAINT.BAT " << j.maint;
  }
}

}  // namespace
}  // namespace stress
