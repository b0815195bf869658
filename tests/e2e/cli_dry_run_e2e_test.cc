// The dry run through the real binary: it changes nothing, and prints as
// diffs exactly what the real run then changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// A dry run changes nothing, prints as diffs exactly what the real run then
// does, and ends with the real run's exit code.

// The status line the dry run gives a file other than "changed", by DOS
// name.
using Statuses = std::map<std::string, std::string>;

// `diff -u` of every file that differs between two snapshots of drive C:,
// each after a line with its DOS name and what happened to it, headed by
// its host path relative to "/", in the order of the DOS names.
std::string ExpectedDiffs(const InstallTree& tree, const Snapshot& before, const Snapshot& after,
                          const Statuses& statuses) {
  struct Paths {
    std::string host;
    const Node* old_node = nullptr;
    const Node* new_node = nullptr;
  };
  std::map<std::string, Paths> files;  // by DOS name
  auto dos_name = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:\\" + path;
  };
  for (const auto& [path, node] : before) {
    if (node.kind == 'f') files[dos_name(path)] = {tree.Drive(path), &node};
  }
  for (const auto& [path, node] : after) {
    if (node.kind == 'f') files[dos_name(path)].host = tree.Drive(path);
    if (node.kind == 'f') files[dos_name(path)].new_node = &node;
  }
  ScopedTempDir scratch;
  std::string diffs;
  for (const auto& [name, paths] : files) {
    const Node* old_node = paths.old_node;
    const Node* new_node = paths.new_node;
    if (old_node != nullptr && new_node != nullptr && old_node->bytes == new_node->bytes) continue;
    std::string old_path = "/dev/null", new_path = "/dev/null";
    if (old_node != nullptr) WriteFileBytes(old_path = scratch.Path("old"), old_node->bytes);
    if (new_node != nullptr) WriteFileBytes(new_path = scratch.Path("new"), new_node->bytes);
    const std::string label = paths.host.substr(1);
    CliRun diff = RunCli({.argv = {"diff", "-u", "--label", old_node ? label : "/dev/null",
                                   "--label", new_node ? label : "/dev/null", old_path, new_path}});
    EXPECT_EQ(diff.exit_code, 1) << Describe(diff);
    const std::string status = !old_node              ? "created"
                               : !new_node            ? "deleted"
                               : statuses.count(name) ? statuses.at(name)
                                                      : "changed";
    diffs += name + ": " + status + "\n" + diff.out;
  }
  return diffs;
}

// The regular files of a snapshot and their bytes.
std::map<std::string, std::string> FilesOf(const Snapshot& snapshot) {
  std::map<std::string, std::string> files;
  for (const auto& [path, node] : snapshot) {
    if (node.kind == 'f') files[path] = node.bytes;
  }
  return files;
}

// Lays out a snapshot's directories, files and links under `root`.
void LayOut(const Snapshot& snapshot, const std::string& root) {
  testing_support::MakeDirs(root);
  for (const auto& [path, node] : snapshot) {
    const std::string at = root + "/" + path;
    if (node.kind == 'd') testing_support::MakeDirs(at);
    if (node.kind == 'f') WriteFileBytes(at, node.bytes);
    if (node.kind == 'l') {
      ASSERT_EQ(::symlink(node.bytes.c_str(), at.c_str()), 0) << at;
    }
  }
}

// The diff applied by patch to a copy of the tree as it was: run in the
// copy of the drive's root, with as many names stripped as the drive's
// host path has.
Snapshot Patched(const InstallTree& tree, const Snapshot& before, const std::string& diff) {
  ScopedTempDir copy;
  LayOut(before, copy.Path("C"));
  WriteFileBytes(copy.Path("diff"), diff);
  const std::string drive = NoSlash(tree.Drive(""));
  const long strip = std::count(drive.begin(), drive.end(), '/');
  CliRun patch = RunCli({.argv = {"patch", "-s", "-p" + std::to_string(strip), "-d", copy.Path("C"),
                                  "--no-backup-if-mismatch", "-i", copy.Path("diff")}});
  EXPECT_EQ(patch.exit_code, 0) << Describe(patch);
  return SnapshotOf(copy.Path("C"));
}

struct DryRunCase {
  const char* id;
  std::function<void(const InstallTree&)> setup;
  std::vector<std::string> args;  // of the real run
  int exit_code;
  // "../LORD" puts the program into the LORD directory.
  std::string module_dir = "QUOX";
  Statuses statuses = {};
};

void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.id; }

class CliDryRunTest : public testing::TestWithParam<DryRunCase> {};

TEST_P(CliDryRunTest, ChangesNothingAndPrintsWhatTheRealRunDoes) {
  const DryRunCase& c = GetParam();
  InstallTree tree(c.module_dir);
  c.setup(tree);
  const Snapshot before = SnapshotOf(tree.Drive(""));
  ScopedTempDir tmp;  // the dry run's scratch space
  CliCall dry = InTree(tree, c.args);
  dry.argv.push_back("--dry-run");
  dry.env["TMPDIR"] = tmp.path();
  const CliRun dry_run = RunCli(dry);
  EXPECT_EQ(Listing(SnapshotOf(tree.Drive(""))), Listing(before)) << "the dry run changed the tree";
  EXPECT_TRUE(NamesIn(tmp.path()).empty()) << "the dry run left its scratch directory";

  const CliRun real = RunCli(InTree(tree, c.args));
  EXPECT_EQ(real.exit_code, c.exit_code) << Describe(real);
  EXPECT_EQ(dry_run.exit_code, real.exit_code)
      << "the dry run ends otherwise than the real run after it:\n"
      << Describe(dry_run);
  const Snapshot after = SnapshotOf(tree.Drive(""));
  EXPECT_EQ(dry_run.out, ExpectedDiffs(tree, before, after, c.statuses))
      << "the dry run's diffs are not what the real run changed";
  EXPECT_EQ(FilesOf(Patched(tree, before, dry_run.out)), FilesOf(after))
      << "patch made of the dry run's diffs something else than the real run";
  // The command's lines go to standard error, and the note after them too;
  // the last line says that this was a dry run.
  EXPECT_EQ(dry_run.err, real.out + real.err + "quoxcfg: this was a dry run: nothing was changed\n")
      << "the dry run's standard error is not the real run's lines and note (after a run-time "
         "error stop the note must name the host's file, not the dry run's scratch copy of it)";
}

const DryRunCase kDryRunCases[] = {
    {"InstallAnnouncing", kSample, {"install"}, 0},
    {"InstallNotAnnouncing", kSample, {"install", "--no-announce"}, 0},
    {"InstallOverAnOldLauncher",
     [](const InstallTree& t) {
       WriteSample(t);
       WriteFileBytes(t.Lord("QUOX.BAT"), "@ECHO OFF\r\nREM an older launcher\r\n");
       WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), kSettings);
       ::chmod(t.Lord("MAINT.BAT").c_str(), 0640);
     },
     {"install", "--announce"},
     0},
    {"InstallAlreadyInstalled", kInstalled, {"install"}, 0},
    {"InstallOverAMissingLauncher",
     [](const InstallTree& t) {
       WriteInstalled(t);
       Remove(t.Lord("QUOX.BAT"));
     },
     {"install"},
     0},
    {"Uninstall", kInstalled, {"uninstall"}, 0},
    {"UninstallDeleteFiles", kInstalled, {"uninstall", "--delete-files"}, 0},
    {"UninstallNotInstalled", kSample, {"uninstall"}, 11},
    {"InstallWithTheProgramInTheLordDirectory", kSample, {"install"}, 0, "../LORD"},
    {"InstallWithTheProgramInTheLordDirectoryNamedWithoutDrive",
     kSample,
     {"install", "--lord-dir", "\\lord\\"},
     0,
     "../LORD"},
    // A FIFO of the game's user where a temporary goes: the real run removes
    // it; the dry run must neither read it (no writer ever comes) nor show it.
    {"InstallOverAFifoAtTheBarsCopy",
     [](const InstallTree& t) {
       WriteSample(t);
       ASSERT_EQ(::mkfifo(t.Lord("BAR1.BAK").c_str(), 0644), 0);
     },
     {"install", "--announce"},
     0},
    // Only the CRs change: one line says so, and the diff still applies.
    {"UninstallRewritesAMaintenanceBatchOfLfLines",
     [](const InstallTree& t) {
       WriteInstalled(t);
       WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\nREM nightly\nCALL IGM.BAT /M\n");
     },
     {"uninstall"},
     0,
     "QUOX",
     {{"C:\\LORD\\MAINT.BAT", "line ends only: LF to CR LF, 3 lines"}}},
    {"UninstallDeleteFilesWithTheModulesTextsInLfLines",
     [](const InstallTree& t) {
       WriteInstalled(t);
       WriteFileBytes(t.ModuleDir("ZEMBREL.DOC"), "The Zembrel\n\nA module.\n");
     },
     {"uninstall", "--delete-files"},
     0},
    {"UninstallReadOnlyModuleList",
     [](const InstallTree& t) {
       WriteInstalled(t);
       ::chmod(t.Lord("3RDPARTY.DAT").c_str(), 0444);
     },
     {"uninstall"},
     5},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliDryRunTest, testing::ValuesIn(kDryRunCases),
                         [](const testing::TestParamInfo<DryRunCase>& info) {
                           return std::string(info.param.id);
                         });

// ---------------------------------------------------------------------------
// On a terminal the diffs show every byte as the screen shows it.

PtyOptions DryRunOnATerminal(const InstallTree& tree, const std::vector<std::string>& args) {
  PtyOptions options = tree.Options();
  options.argv = {tree.ModuleDir("quoxcfg")};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.argv.push_back("--dry-run");
  options.rows = 100;
  return options;
}

TEST(CliDryRunTerminalTest, TheGamesEscapeSequencesReachTheTerminalAsGlyphs) {
  InstallTree tree;
  WriteSample(tree);
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                 kOtherModules + "; \x1b[2J\x1b[31mRED\x1b]0;owned\x07\r\n");
  PtySession session(DryRunOnATerminal(tree, {"install", "--no-announce"}));
  ASSERT_EQ(session.WaitExit(), 0) << session.ScreenText();
  EXPECT_TRUE(session.ScreenContains(" ; \u2190[2J\u2190[31mRED\u2190]0;owned\u2022 "))
      << session.ScreenText();
  // Nothing was cleared, nothing coloured.
  EXPECT_EQ(session.RowText(1).substr(0, 12), "sysop@bbs:~$") << session.ScreenText();
  for (int row = 1; row <= 100; ++row) {
    const size_t at = session.RowText(row).find("RED");
    if (at != std::string::npos) {
      EXPECT_EQ(session.ForegroundAt(static_cast<int>(at) + 1, row), -1);
    }
  }
}

TEST(CliDryRunTerminalTest, AFileWhoseOnlyChangeIsItsLineEndsGetsOneLine) {
  InstallTree tree;
  WriteInstalled(tree);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\nREM nightly\nCALL IGM.BAT /M\n");
  PtySession session(DryRunOnATerminal(tree, {"uninstall"}));
  ASSERT_EQ(session.WaitExit(), 0) << session.ScreenText();
  EXPECT_TRUE(session.ScreenContains("C:\\LORD\\MAINT.BAT: line ends only: LF to CR LF, 3 lines "))
      << session.ScreenText();
  EXPECT_FALSE(session.ScreenContains("+@ECHO OFF")) << session.ScreenText();
}

// ---------------------------------------------------------------------------
// A copy the dry run cannot make is said, with the call that failed and its
// copy's name, and the run stops before the command, changing nothing.

struct CopyFaultCase {
  const char* id;
  const char* fault;  // QUOXCFG_FAULT
  const char* says;   // what the line says was being done
  const char* copy;   // the copy's name, on drive C: of the tree
  const char* reason;
};

void PrintTo(const CopyFaultCase& c, std::ostream* os) { *os << c.id; }

class CliDryRunCopyFaultTest : public testing::TestWithParam<CopyFaultCase> {};

TEST_P(CliDryRunCopyFaultTest, SaysWhatCouldNotBeCopiedAndChangesNothing) {
  const CopyFaultCase& c = GetParam();
  InstallTree tree;
  WriteSample(tree);
  const std::string before = ListingOf(tree.Drive(""));
  ScopedTempDir tmp;
  CliCall dry = InTree(tree, {"install", "--dry-run"});
  dry.env["TMPDIR"] = tmp.path();
  dry.env["QUOXCFG_FAULT"] = c.fault;
  const CliRun run = RunCli(dry);
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  // The scratch directory's name is made afresh by each run.
  const std::string err =
      std::regex_replace(run.err, std::regex("quoxcfg-dry-run\\.[A-Za-z0-9]{6}"), "SCRATCH");
  EXPECT_EQ(err, "quoxcfg: dry run: cannot " + std::string(c.says) + " " + tmp.path() +
                     "/SCRATCH/host" + tree.Drive(c.copy) + ": " + c.reason +
                     "\nquoxcfg: this was a dry run: nothing was changed\n");
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
  EXPECT_TRUE(NamesIn(tmp.path()).empty()) << "the dry run left its scratch directory";
}

const CopyFaultCase kCopyFaultCases[] = {
    {"AFileOfTheCopy", "create@3RDPARTY.DAT:1:ENOSPC", "create", "LORD/3RDPARTY.DAT",
     "No space left on device"},
    {"ADirectoryOfTheCopy", "create@LORD:1:EIO", "make the directory", "LORD",
     "Input/output error"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliDryRunCopyFaultTest, testing::ValuesIn(kCopyFaultCases),
                         [](const auto& info) { return std::string(info.param.id); });

// A scratch directory that cannot be made is said in the same way, before
// anything is copied.
TEST(CliDryRunScratchTest, AScratchDirectoryThatCannotBeMadeIsSaid) {
  InstallTree tree;
  WriteSample(tree);
  ScopedTempDir tmp;
  struct Row {
    std::string tmpdir, fault, said;
  } rows[] = {
      {tmp.Path("missing"), "",
       "cannot open " + tmp.Path("missing") + ": No such file or directory"},
      {tmp.path(), "create@quoxcfg-dry-run.XXXXXX:1:ENOSPC",
       "cannot make a directory in " + tmp.path() + ": No space left on device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    CliCall dry = InTree(tree, {"install", "--dry-run"});
    dry.env["TMPDIR"] = row.tmpdir;
    if (!row.fault.empty()) dry.env["QUOXCFG_FAULT"] = row.fault;
    const CliRun run = RunCli(dry);
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_EQ(run.err, "quoxcfg: cannot make a scratch directory for the dry run: " + row.said +
                           "\nquoxcfg: this was a dry run: nothing was changed\n");
    EXPECT_TRUE(NamesIn(tmp.path()).empty());
  }
}

// ---------------------------------------------------------------------------
// However a dry run ends, it leaves no scratch directory behind.

// Waits until an entry is made in the directory `inotify` watches.
bool WaitForAnEntry(int inotify) {
  struct pollfd ready = {inotify, POLLIN, 0};
  if (::poll(&ready, 1, 10000) != 1) return false;  // a safety net only
  alignas(struct inotify_event) char buffer[4096];
  return ::read(inotify, buffer, sizeof buffer) > 0;
}

// A tree whose dry run copies 16 MiB and then prints a diff far longer than
// a terminal takes unread: it cannot end before the test reads its output.
void WriteLongTree(const InstallTree& tree) {
  WriteInstalled(tree);
  std::string list = kOtherModules;
  while (list.size() < (16u << 20)) list += "; another module's comment, kept as it is\r\n";
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), list + kEntryLines);
  WriteFileBytes(tree.ModuleDir("ZEMBREL.DOC"), BarLines(1, 100000));
}

// The dry run of an uninstall with the auto deletion, started in a
// pseudo-terminal; returns once its scratch directory is in `tmp`.
std::unique_ptr<PtySession> StartLongDryRun(const InstallTree& tree, const ScopedTempDir& tmp) {
  const int inotify = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(inotify, tmp.path().c_str(), IN_CREATE);
  PtyOptions options = DryRunOnATerminal(tree, {"uninstall", "--delete-files"});
  options.env["TMPDIR"] = tmp.path();
  auto session = std::make_unique<PtySession>(options);
  EXPECT_TRUE(WaitForAnEntry(inotify)) << "no scratch directory was made";
  ::close(inotify);
  return session;
}

TEST(CliDryRunSignalTest, ASignalWhileItCopiesRemovesTheScratchDirectory) {
  InstallTree tree;
  WriteLongTree(tree);
  const std::string before = ListingOf(tree.Drive(""));
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    ScopedTempDir tmp;
    auto session = StartLongDryRun(tree, tmp);
    ::kill(session->pid(), signal);
    EXPECT_EQ(session->WaitExit(std::chrono::seconds(60)), signal == SIGINT ? 255 : 128 + signal);
    EXPECT_TRUE(NamesIn(tmp.path()).empty()) << "the scratch directory was left";
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// The mode a run gives its scratch directory once it holds it locked.
bool HeldByARun(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == (S_ISVTX | 0700);
}

std::string OnlyEntry(const ScopedTempDir& tmp, const std::vector<std::string>& known = {}) {
  for (const std::string& name : NamesIn(tmp.path())) {
    if (std::find(known.begin(), known.end(), name) == known.end()) return name;
  }
  return "";
}

// SIGKILL cannot be caught: the next dry run removes what a killed one left,
// but neither another user's scratch directory nor one a run still holds.
TEST(CliDryRunSignalTest, TheNextDryRunRemovesWhatAKilledOneLeft) {
  InstallTree tree;
  WriteLongTree(tree);
  ScopedTempDir tmp;
  auto killed = StartLongDryRun(tree, tmp);
  const std::string left = tmp.Path(OnlyEntry(tmp));
  ASSERT_TRUE(killed->WaitUntil([&] { return HeldByARun(left); }));
  ::kill(killed->pid(), SIGKILL);
  ASSERT_EQ(killed->WaitExit(), 128 + SIGKILL);
  ASSERT_TRUE(FileExists(left));
  std::vector<std::string> kept;
  if (::geteuid() == 0) {
    kept.push_back("quoxcfg-dry-run.OTHERS");
    ASSERT_EQ(::mkdir(tmp.Path(kept[0]).c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tmp.Path(kept[0]).c_str(), S_ISVTX | 0700), 0);
    ASSERT_EQ(::chown(tmp.Path(kept[0]).c_str(), 4321, 4321), 0);
  }
  auto running = StartLongDryRun(tree, tmp);
  std::vector<std::string> known = kept;
  known.push_back(left.substr(tmp.path().size() + 1));
  kept.push_back(OnlyEntry(tmp, known));
  ASSERT_TRUE(running->WaitUntil([&] { return HeldByARun(tmp.Path(kept.back())); }));

  CliCall next = InTree(tree, {"install", "--dry-run"});
  next.env["TMPDIR"] = tmp.path();
  EXPECT_EQ(RunCli(next).exit_code, 0);  // installed already: nothing to do
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(NamesIn(tmp.path()), kept) << "the killed run's directory stays, or another went";
  ::kill(running->pid(), SIGTERM);
  EXPECT_EQ(running->WaitExit(std::chrono::seconds(60)), 128 + SIGTERM);
}

}  // namespace
}  // namespace e2e
