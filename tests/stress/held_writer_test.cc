// Writers that hold a file open while the program replaces it. A writer
// that still holds 3RDPARTY.DAT, MAINT.BAT or Bar.txt open for writing
// when the program's wait for it ends would go on writing to a file that
// no longer has a name: such a file is not replaced (error 5, naming the
// program and its process). Every line such a writer writes, before, during
// and after the run, must be in the file at the end: as root, as the game's
// user itself, who owns the files, and as a member of their group, who can
// see neither the writer nor its lease and is refused before anything
// changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "game_users.h"
#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A process of its own (so that the program can name it) that opens
// `path`, writes numbered lines to it with pauses, the longest past the
// program's wait, and closes it at the end.
class PausingWriter {
 public:
  // `rewrite`: each text is the whole file, rewritten in place, as LORD
  // rewrites the bar conversation; else each line is appended.
  PausingWriter(const std::string& path, bool rewrite, uid_t uid) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
    // As a program the user started itself: its open files are the user's
    // to look at (a change of user makes a process undumpable).
    ::prctl(PR_SET_DUMPABLE, 1);
    const int fd = ::open(path.c_str(), O_WRONLY | (rewrite ? 0 : O_APPEND));
    if (fd < 0) ::_exit(3);
    for (int n = 1; n <= kTexts; ++n) {
      const std::string text = Text(n, rewrite);
      if (rewrite && ::ftruncate(fd, 0) != 0) ::_exit(4);
      const ssize_t put = rewrite ? ::pwrite(fd, text.data(), text.size(), 0)
                                  : ::write(fd, text.data(), text.size());
      if (put != static_cast<ssize_t>(text.size())) ::_exit(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(n == kTexts / 2 ? 3000 : 150));
    }
    ::_exit(::close(fd) == 0 ? 0 : 6);
  }
  ~PausingWriter() { Finish(); }
  PausingWriter(const PausingWriter&) = delete;
  PausingWriter& operator=(const PausingWriter&) = delete;

  // Waits for the writer's end; true when it wrote everything.
  bool Finish() {
    if (pid_ <= 0) return finished_ok_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    finished_ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return finished_ok_;
  }

  static constexpr int kTexts = 12;
  static std::string Text(int n, bool rewrite) {
    char line[64];
    std::snprintf(line, sizeof line, "`2A held writer's line %02d\r\n", n);
    if (!rewrite) return line;
    std::string conversation;
    for (int i = 0; i < 18; ++i) conversation += line;
    return conversation;
  }

 private:
  pid_t pid_ = -1;
  bool finished_ok_ = false;
};

struct HeldCase {
  const char* command;
  const char* file;  // in the LORD directory, held by the writer
  bool rewrite;
};

const HeldCase kHeldCases[] = {
    {"uninstall", "3RDPARTY.DAT", false},
    {"uninstall", "MAINT.BAT", false},
    {"install", "Bar.txt", true},
};

TEST(StressHeldWriterTest, AFileStillHeldForWritingWhenTheWaitEndsIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  const int rounds = FullStress() ? 5 : 1;
  int runs = 0, refused = 0, lost = 0;
  for (const HeldCase& c : kHeldCases) {
    for (uid_t runner : {e2e::kRoot, e2e::kGameUser, e2e::kSysop}) {
      for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(std::string(c.command) + ", " + c.file + " held, run by user " +
                     std::to_string(runner));
        e2e::InstallTree tree;
        const bool listed = std::string(c.command) == "uninstall";
        WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                       e2e::kOtherModules + (listed ? e2e::kEntryLines : ""));
        WriteFileBytes(tree.Lord("MAINT.BAT"),
                       listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
        WriteFileBytes(tree.Lord("Bar.txt"), e2e::BarLines(1, 18));
        if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), e2e::kLauncher);
        e2e::LetOtherUsersIn(tree);
        // The game's files, which the members of the sysops' group may write.
        for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
          for (const std::string& name : testing_support::NamesIn(dir)) {
            ::lchown((dir + "/" + name).c_str(), e2e::kGameUser, e2e::kSysopGroup);
            ::chmod((dir + "/" + name).c_str(), name == "quoxcfg" ? 0775 : 0664);
          }
          ::lchown(dir.c_str(), e2e::kGameUser, e2e::kSysopGroup);
          ::chmod(dir.c_str(), 0775);
        }
        const std::string held = tree.Lord(c.file);
        const std::string before = ReadFileBytes(held);
        PausingWriter writer(held, c.rewrite, e2e::kGameUser);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it has the file open
        e2e::CliCall call = e2e::InTree(tree, {c.command});
        if (!listed) call.argv.push_back("--announce");
        if (runner != e2e::kRoot) {
          const std::string id = std::to_string(runner);
          call.argv.insert(call.argv.begin(),
                           {"setpriv", "--reuid=" + id, "--regid=" + id,
                            "--groups=" + std::to_string(e2e::kSysopGroup), "--"});
        }
        const e2e::CliRun run = e2e::RunCli(call);
        ASSERT_TRUE(writer.Finish());
        ++runs;
        // The writer still holds the file when the wait ends: it pauses for
        // longer in the middle of its lines.
        EXPECT_EQ(run.exit_code, 5) << e2e::Describe(run);
        const bool named = run.err.find("still held open for writing by ") != std::string::npos &&
                           run.err.find(" (pid ") != std::string::npos;
        const bool unseen =
            run.err.find("may be held open by another user's program") != std::string::npos;
        EXPECT_TRUE(runner == e2e::kSysop ? unseen : named) << e2e::Describe(run);
        refused += run.exit_code == 5;
        std::string expected = c.rewrite ? "" : before;
        for (int n = c.rewrite ? PausingWriter::kTexts : 1; n <= PausingWriter::kTexts; ++n)
          expected += PausingWriter::Text(n, c.rewrite);
        const bool whole = ReadFileBytes(held) == expected;
        lost += !whole;
        EXPECT_TRUE(whole) << "the writer's text was lost:\n" << ReadFileBytes(held);
      }
    }
  }
  std::printf(
      "writers holding a file open past the wait: %d runs, %d refused with error 005, "
      "lines lost in %d\n",
      runs, refused, lost);
}

}  // namespace
}  // namespace stress
