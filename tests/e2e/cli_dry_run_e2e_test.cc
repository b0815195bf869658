// The dry run through the real binary: it changes nothing, and prints as
// diffs exactly what the real run then changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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
    {"InstallAlreadyInstalled", kInstalled, {"install"}, 10},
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

}  // namespace
}  // namespace e2e
