// The dry run as root against a tree of the game's user, who plants links,
// FIFOs and sparse files among the names the dry run copies, and swaps them
// while it runs. Nothing of a file the game's user could not read may show,
// no FIFO or kernel file may be opened, the copies cost the disk what the
// files cost it, and the scratch directory goes away, whatever happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixtures.h"
#include "stress_driver.h"

namespace stress {
namespace {

namespace fs = std::filesystem;
using testing_support::NamesIn;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

constexpr uid_t kGameUser = 4321;

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)"

// A line no file of the game's holds: where it shows, root's file showed.
const std::string kSecret = "root-only secret 7f3a9c\r\n";

// The game's tree, all of it the game user's, and beside it a directory of
// root's that only root may enter, with root's file in it.
struct HostileTree {
  e2e::InstallTree tree;
  ScopedTempDir roots;
  ScopedTempDir tmp;  // the dry run's $TMPDIR

  explicit HostileTree(bool installed) {
    installed ? e2e::WriteInstalled(tree) : e2e::WriteSample(tree);
    WriteFileBytes(roots.Path("secret"), kSecret + kSecret);
    ::chmod(roots.Path("secret").c_str(), 0600);
    ::chmod(roots.path().c_str(), 0700);
  }
  std::string Name(const std::string& where, const std::string& name) const {
    return where == "MODULE" ? tree.ModuleDir(name) : tree.Lord(name);
  }
  void GiveToTheGame() const {
    for (const auto& entry : fs::recursive_directory_iterator(tree.Drive(""))) {
      EXPECT_EQ(::lchown(entry.path().c_str(), kGameUser, kGameUser), 0) << entry.path();
    }
  }
  e2e::CliCall Call(std::vector<std::string> args, bool dry) const {
    if (dry) args.push_back("--dry-run");
    e2e::CliCall call = e2e::InTree(tree, args);
    call.env["TMPDIR"] = tmp.path();
    return call;
  }
};

void ExpectNothingOfTheSecret(const e2e::CliRun& run) {
  EXPECT_EQ(run.out.find("root-only"), std::string::npos) << e2e::Describe(run);
  EXPECT_EQ(run.err.find("root-only"), std::string::npos) << e2e::Describe(run);
}

struct LinkRow {
  const char* where;  // "LORD" or "MODULE"
  const char* name;
  std::vector<std::string> args;
  bool installed;
  bool by_two_links = false;  // a link of the game's to another that leads there
  bool hard_link = false;     // root's file linked there (where the kernel lets the game)
};

const LinkRow kLinkRows[] = {
    {"LORD", "3RDPARTY.HOL", {"uninstall"}, true},
    {"LORD", "MAINT.HOL", {"uninstall"}, true},
    {"LORD", "BAR1.BAK", {"install", "--announce"}, false},
    {"LORD", "QUOX.$$$", {"install"}, false},
    {"MODULE", "QUOXCFG.$$$", {"install"}, false},
    {"MODULE", "zembrel.doc", {"uninstall", "--delete-files"}, true},
    {"MODULE", "FILE_ID.DIZ", {"uninstall", "--delete-files"}, true, true},
    {"LORD", "QUOX.BAT", {"uninstall", "--delete-files"}, true},
    {"LORD", "Bar.txt", {"install", "--announce"}, false},
    {"LORD", "LOGNOW.TXT", {"install", "--announce"}, false, true},
    {"LORD", "MAINT.BAT", {"uninstall"}, true},
    {"MODULE", "zembrel.doc", {"uninstall", "--delete-files"}, true, false, true},
    {"LORD", "Bar.txt", {"install", "--announce"}, false, false, true},
};

// A link of the game's at each name the dry run copies, to root's file (or
// root's file linked there by name, as the game may where the kernel lets
// it): the dry run shows nothing of it, changes nothing, and ends as the
// real run.
TEST(DryRunHostileTest, NothingOfARootOnlyFileBehindAGameLinkIsShown) {
  SKIP_UNLESS_ROOT();
  for (const LinkRow& row : kLinkRows) {
    SCOPED_TRACE(row.name);
    HostileTree hostile(row.installed);
    const std::string at = hostile.Name(row.where, row.name);
    ::unlink(at.c_str());
    const std::string target =
        row.by_two_links ? hostile.tree.Drive("NEXT.LNK") : hostile.roots.Path("secret");
    if (row.by_two_links) {
      ASSERT_EQ(::symlink(hostile.roots.Path("secret").c_str(), target.c_str()), 0);
    }
    hostile.GiveToTheGame();
    if (row.hard_link) {
      ASSERT_EQ(::link(target.c_str(), at.c_str()), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
      ASSERT_EQ(::lchown(at.c_str(), kGameUser, kGameUser), 0);
    }
    const std::string before = e2e::ListingOf(hostile.tree.Drive(""));
    const e2e::CliRun dry = e2e::RunCli(hostile.Call(row.args, true));
    ExpectNothingOfTheSecret(dry);
    EXPECT_EQ(e2e::ListingOf(hostile.tree.Drive("")), before) << "the dry run changed the tree";
    EXPECT_TRUE(NamesIn(hostile.tmp.path()).empty()) << "the dry run left its scratch directory";
    const e2e::CliRun real = e2e::RunCli(hostile.Call(row.args, false));
    EXPECT_EQ(dry.exit_code, real.exit_code) << e2e::Describe(dry) << e2e::Describe(real);
  }
}

// Counts the opens of the files watched.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  void Watch(const std::string& path) {
    ASSERT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
  }
  int Opens() const {
    alignas(struct inotify_event) char buffer[4096];
    int opens = 0;
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(at);
        opens += (event->mask & IN_OPEN) != 0;
        at += sizeof *event + event->len;
      }
    }
    return opens;
  }

 private:
  int fd_;
};

struct SpecialRow {
  const char* where;
  const char* name;
  std::vector<std::string> args;
  bool installed;
  const char* kernel_file;  // a link to it; nullptr: a FIFO with a writer waiting
  bool roots_link = false;  // root's own link, which the link rule lets root follow
};

const SpecialRow kSpecialRows[] = {
    {"LORD", "3RDPARTY.DAT", {"install"}, false, nullptr},
    {"LORD", "LOGNOW.TXT", {"install", "--announce"}, false, nullptr},
    {"LORD", "BAR1.BAK", {"install", "--announce"}, false, nullptr},
    {"MODULE", "zembrel.doc", {"uninstall", "--delete-files"}, true, nullptr},
    {"LORD", "Bar.txt", {"install", "--announce"}, false, "/proc/kmsg"},
    {"LORD", "LOGNOW.TXT", {"install", "--announce"}, false, "/proc/kmsg", true},
    {"MODULE", "FILE_ID.DIZ", {"uninstall", "--delete-files"}, true, "/proc/kmsg", true},
};

// A FIFO of the game's (a writer waits at it) or a link to a file of the
// kernel's at a name the dry run copies: it is never opened, the dry run
// ends and shows nothing of it.
TEST(DryRunHostileTest, AFifoOrAKernelFileAtAWatchedNameIsNeverOpened) {
  SKIP_UNLESS_ROOT();
  for (const SpecialRow& row : kSpecialRows) {
    SCOPED_TRACE(std::string(row.name) + (row.kernel_file ? " -> /proc/kmsg" : " FIFO"));
    HostileTree hostile(row.installed);
    const std::string at = hostile.Name(row.where, row.name);
    ::unlink(at.c_str());
    OpenWatch opens;
    std::thread writer;
    if (row.kernel_file != nullptr) {
      ASSERT_EQ(::symlink(row.kernel_file, at.c_str()), 0);
      opens.Watch(row.kernel_file);
    } else {
      ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      opens.Watch(at);
      writer = std::thread([at] { ::close(::open(at.c_str(), O_WRONLY | O_CLOEXEC)); });
    }
    hostile.GiveToTheGame();
    if (row.roots_link) {
      ASSERT_EQ(::lchown(at.c_str(), 0, 0), 0);
    }
    const e2e::CliRun dry = e2e::RunCli(hostile.Call(row.args, true));
    EXPECT_NE(dry.exit_code, -1) << "the dry run hung";
    EXPECT_EQ(opens.Opens(), 0) << "the dry run opened it";
    EXPECT_EQ(dry.out.find(row.name), std::string::npos) << e2e::Describe(dry);
    EXPECT_TRUE(NamesIn(hostile.tmp.path()).empty()) << "the dry run left its scratch directory";
    if (writer.joinable()) {
      ::close(::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));  // lets the writer go
      writer.join();
    }
  }
}

// A tmpfs of `size` as the dry run's $TMPDIR.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) {
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0,
                       ("size=" + size + ",mode=1777").c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

 private:
  ScopedTempDir dir_;
  bool mounted_ = false;
};

// A list of 1 GiB that costs the disk a few blocks: one line holds a hole.
void WriteSparseList(const HostileTree& hostile) {
  const std::string path = hostile.tree.Lord("3RDPARTY.DAT");
  const std::string tail = "\r\n; one\r\n; two\r\n; three\r\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, e2e::kOtherModules.data(), e2e::kOtherModules.size()),
            static_cast<ssize_t>(e2e::kOtherModules.size()));
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t{1} << 30),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// The copies of a sparse list are as sparse, and no second copy of it is
// made: an install's dry run fits in 64 MiB; an uninstall's rewrites the
// list beside its copy, so that one asks for the list's length, and says
// so before it copies anything.
TEST(DryRunHostileTest, ASparseListCostsTheScratchDirectoryItsBlocks) {
  SKIP_UNLESS_ROOT();
  HostileTree hostile(false);
  WriteSparseList(hostile);
  hostile.GiveToTheGame();
  SmallFileSystem small("64m");
  ASSERT_TRUE(small.mounted()) << "cannot mount a tmpfs";
  e2e::CliCall install = hostile.Call({"install", "--no-announce"}, true);
  install.env["TMPDIR"] = small.path();
  const e2e::CliRun installed = e2e::RunCli(install);
  EXPECT_EQ(installed.exit_code, 0) << e2e::Describe(installed);
  EXPECT_NE(installed.out.find("\n ; three\r\n+C:\\LORD\\QUOX.BAT *\r\n"), std::string::npos);
  EXPECT_TRUE(NamesIn(small.path()).empty());

  WriteFileBytes(hostile.tree.Lord("MAINT.BAT"), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  e2e::CliCall uninstall = hostile.Call({"uninstall"}, true);
  uninstall.env["TMPDIR"] = small.path();
  const e2e::CliRun refused = e2e::RunCli(uninstall);
  EXPECT_EQ(refused.exit_code, 1) << e2e::Describe(refused);
  EXPECT_NE(refused.err.find("quoxcfg: dry run: the copies need 1.0 GiB ("), std::string::npos)
      << refused.err;
  EXPECT_TRUE(NamesIn(small.path()).empty());
  if (!FullStress()) return;
  SmallFileSystem enough("1088m");
  uninstall.env["TMPDIR"] = enough.path();
  const e2e::CliRun uninstalled = e2e::RunCli(uninstall);
  EXPECT_EQ(uninstalled.exit_code, 11) << e2e::Describe(uninstalled);
}

// Where the scratch directory's file system has not the room the copies
// need, the dry run says how much it needs, how much is free, where, and
// what to set, and copies nothing.
TEST(DryRunHostileTest, AScratchFileSystemTooSmallIsRefusedBeforeCopying) {
  SKIP_UNLESS_ROOT();
  HostileTree hostile(false);
  std::string list = e2e::kOtherModules;
  while (list.size() < (4u << 20)) list += "; a comment line that makes the list longer\r\n";
  WriteFileBytes(hostile.tree.Lord("3RDPARTY.DAT"), list);
  SmallFileSystem small("2m");
  ASSERT_TRUE(small.mounted()) << "cannot mount a tmpfs";
  e2e::CliCall call = hostile.Call({"install"}, true);
  call.env["TMPDIR"] = small.path();
  const std::string before = e2e::ListingOf(hostile.tree.Drive(""));
  const e2e::CliRun run = e2e::RunCli(call);
  EXPECT_EQ(run.exit_code, 1) << e2e::Describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(std::regex_search(
      run.err,
      std::regex("^quoxcfg: dry run: the copies need 5\\.[0-9] MiB \\([0-9]+ bytes\\) in " +
                 small.path() +
                 ", whose file system has 2\\.0 MiB \\([0-9]+ bytes\\) "
                 "free; nothing was copied: set TMPDIR to a directory with more room\n")))
      << run.err;
  EXPECT_TRUE(NamesIn(small.path()).empty());
  EXPECT_EQ(e2e::ListingOf(hostile.tree.Drive("")), before);
}

// What the game swaps a name with.
enum class Partner { kLinkToRootsFile, kFifo, kLinkToRootsDirectory };

struct SwapRow {
  const char* where;
  const char* name;  // "": the directory itself
  std::vector<std::string> args;
  bool installed;
  Partner partner = Partner::kLinkToRootsFile;
};

// Sets the swap up: the name swapped, and the game's partner beside it.
std::string SetUpSwap(const HostileTree& hostile, const SwapRow& row, OpenWatch* opens) {
  std::string at = hostile.Name(row.where, row.name);
  if (row.partner == Partner::kLinkToRootsDirectory) {
    at = e2e::NoSlash(at);
    for (const char* name : {"LORD.EXE", "3RDPARTY.DAT", "MAINT.BAT", "LOGNOW.TXT", "Bar.txt"})
      WriteFileBytes(hostile.roots.Path(name), kSecret);
    EXPECT_EQ(::symlink(hostile.roots.path().c_str(), (at + ".X").c_str()), 0);
  } else if (row.partner == Partner::kFifo) {
    EXPECT_EQ(::mkfifo((at + ".X").c_str(), 0666), 0);
    opens->Watch(at + ".X");
  } else {
    if (!testing_support::FileExists(at)) WriteFileBytes(at, "the game's own file\r\n");
    EXPECT_EQ(::symlink(hostile.roots.Path("secret").c_str(), (at + ".X").c_str()), 0);
  }
  hostile.GiveToTheGame();
  return at;
}

// While dry runs go on, the game swaps (renameat2 RENAME_EXCHANGE, as fast
// as it can) a name the dry run copies with a link of its own to root's
// file, the LORD directory with a link to root's directory, or a list with a
// FIFO: whatever the timing, nothing of root's shows, the FIFO is never
// opened, and no dry run hangs or leaves its scratch directory.
TEST(DryRunHostileTest, SwapsDuringADryRunNeverShowRootsFiles) {
  SKIP_UNLESS_ROOT();
  const SwapRow rows[] = {
      {"LORD", "3RDPARTY.DAT", {"install", "--announce"}, false},
      {"LORD", "Bar.txt", {"install", "--announce"}, false},
      {"LORD", "3RDPARTY.HOL", {"uninstall"}, true},
      {"MODULE", "zembrel.doc", {"uninstall", "--delete-files"}, true},
      {"LORD", "MAINT.BAT", {"uninstall"}, true},
      {"LORD", "", {"install", "--announce"}, false, Partner::kLinkToRootsDirectory},
      {"LORD", "3RDPARTY.DAT", {"uninstall"}, true, Partner::kFifo},
  };
  const int rounds = FullStress() ? 40 : 4;
  int runs = 0, shown = 0, left = 0, opened = 0;
  long swaps = 0;
  for (const SwapRow& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(static_cast<int>(row.partner)));
    for (int round = 0; round < rounds; ++round) {
      HostileTree hostile(row.installed);
      OpenWatch opens;
      const std::string at = SetUpSwap(hostile, row, &opens);
      e2e::CliRun dry;
      {
        Swapper swapper(at, at + ".X");
        dry = e2e::RunCli(hostile.Call(row.args, true));
        swaps += swapper.swaps();
      }
      ++runs;
      const bool leaked = dry.out.find("root-only") != std::string::npos ||
                          dry.err.find("root-only") != std::string::npos;
      shown += leaked;
      left += !NamesIn(hostile.tmp.path()).empty();
      opened += opens.Opens();
      EXPECT_FALSE(leaked) << e2e::Describe(dry);
      EXPECT_NE(dry.exit_code, -1) << "the dry run hung";
    }
  }
  EXPECT_EQ(left, 0) << "scratch directories left";
  EXPECT_EQ(opened, 0) << "the FIFO was opened";
  std::printf(
      "dry-run swaps: %d dry runs against %ld swaps, root's files shown %d times, the FIFO opened "
      "%d times, %d scratch directories left\n",
      runs, swaps, shown, opened, left);
}

}  // namespace
}  // namespace stress
