// -q through the real binary, as cron runs it: nothing on standard output
// or standard error when the command did what was asked, and otherwise the
// same line on standard error as without -q, and the same exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

struct QuietCase {
  const char* id;
  std::function<void(const InstallTree&)> setup;
  std::vector<std::string> args;  // -q is added in front
  int exit_code;
  // All is well: both streams stay empty under -q. Otherwise standard
  // error says what it says without -q.
  bool well;
  // What was asked for is output itself (a JSON document, a dry run's
  // diffs, the findings): standard output is as without -q.
  bool output_asked_for = false;
  std::string module_dir = "QUOX";
  bool lord_dir_busy = false;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.id; }

class CliQuietTest : public testing::TestWithParam<QuietCase> {};

void WithoutModuleList(const InstallTree& t) {
  WriteSample(t);
  Remove(t.Lord("3RDPARTY.DAT"));
}

void WithoutLordExe(const InstallTree& t) {
  WriteSample(t);
  Remove(t.Lord("LORD.EXE"));
}

void PartlyInstalled(const InstallTree& t) {
  WriteInstalled(t);
  Remove(t.Lord("QUOX.BAT"));
}

// The lines that begin with the program's name.
std::string ProgramsLines(const std::string& text) {
  std::string lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, 9, "quoxcfg: ") == 0) lines += text.substr(at, end - at) + "\n";
  }
  return lines;
}

// Runs the case on a tree of its own; the tree's listing after it in *after.
CliRun RunCase(const QuietCase& c, bool quiet, std::string* after) {
  InstallTree tree(c.module_dir);
  c.setup(tree);
  std::vector<std::string> args = c.args;
  if (quiet) args.insert(args.begin(), "-q");
  std::optional<HeldDirectory> other;
  if (c.lord_dir_busy) other.emplace(tree.Lord(""));
  CliRun run = RunCli(InTree(tree, args));
  // The names of the tree's own directory differ from tree to tree; a dry
  // run's diff headers name it from "/" without the slash.
  const std::map<std::string, std::string> names = {{NoSlash(tree.Drive("")), "{C}"},
                                                    {NoSlash(tree.Drive("")).substr(1), "{C}"}};
  run.err = Filled(run.err, names);
  run.out = Filled(run.out, names);
  *after = ListingOf(tree.Drive(""));
  return run;
}

TEST_P(CliQuietTest, SaysNothingWhenAllIsWellAndTheSameErrorOtherwise) {
  const QuietCase& c = GetParam();
  std::string plain_tree, quiet_tree;
  const CliRun plain = RunCase(c, false, &plain_tree);
  const CliRun quiet = RunCase(c, true, &quiet_tree);
  EXPECT_EQ(plain.exit_code, c.exit_code) << Describe(plain);
  EXPECT_EQ(quiet.exit_code, c.exit_code) << Describe(quiet);
  EXPECT_EQ(quiet_tree, plain_tree) << "-q changed what the command did";
  if (c.output_asked_for) {
    EXPECT_EQ(quiet.out, plain.out);
  } else {
    EXPECT_EQ(quiet.out, "");
  }
  if (c.well) {
    EXPECT_EQ(quiet.err, "");
  } else {
    // A dry run writes the screen's lines there too: those go.
    const bool dry_run = c.args.back() == "--dry-run";
    EXPECT_NE(quiet.err, "");
    EXPECT_EQ(quiet.err, dry_run ? ProgramsLines(plain.err) : plain.err);
  }
}

const QuietCase kQuietCases[] = {
    {"InstallDone", kSample, {"install"}, 0, true},
    {"InstallNothingMissing", kInstalled, {"install"}, 0, true},
    {"InstallPartly", PartlyInstalled, {"install"}, 0, true},
    {"InstallDryRun", kSample, {"install", "--dry-run"}, 0, true, true},
    {"InstallWithoutLordExe", WithoutLordExe, {"install"}, 12, false},
    {"InstallWithoutModuleList", WithoutModuleList, {"install"}, 13, false},
    // A directory where the list should be is no list, as for the menu.
    {"InstallModuleListADirectory",
     [](const InstallTree& t) {
       WriteInstalled(t);
       Remove(t.Lord("3RDPARTY.DAT"));
       testing_support::MakeDirs(t.Lord("3RDPARTY.DAT"));
     },
     {"install"},
     13,
     false},
    {"InstallBusy", PartlyInstalled, {"install"}, 14, false, false, "QUOX", true},
    {"InstallNot83", kSample, {"install"}, 15, false, false, "ZembrelQuox"},
    {"InstallEmptyDirectory",
     [](const InstallTree& t) {
       WriteSample(t);
       WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), "\r\n");
     },
     {"install"},
     16,
     false},
    {"InstallWithoutTheModulesProgram",
     [](const InstallTree& t) {
       WriteSample(t);
       Remove(t.ModuleDir("ZEMBREL.EXE"));
     },
     {"install"},
     18,
     false},
    {"InstallUsageError", kSample, {"install", "--delete-files"}, 64, false},
    {"UninstallDone", kInstalled, {"uninstall"}, 0, true},
    {"UninstallDeleteFiles", kInstalled, {"uninstall", "--delete-files"}, 0, true},
    {"UninstallDryRun", kInstalled, {"uninstall", "--dry-run"}, 0, true, true},
    {"UninstallNotInstalled", kSample, {"uninstall"}, 11, false},
    {"UninstallWithoutModuleList", WithoutModuleList, {"uninstall"}, 13, false},
    {"UninstallBusy", kInstalled, {"uninstall"}, 14, false, false, "QUOX", true},
    {"UninstallRunTimeError",
     [](const InstallTree& t) {
       WriteInstalled(t);
       ::chmod(t.Lord("3RDPARTY.DAT").c_str(), 0444);
     },
     {"uninstall"},
     5,
     false},
    {"UninstallDryRunRefused", kSample, {"uninstall", "--dry-run"}, 11, false},
    {"StatusInstalled", kInstalled, {"status"}, 0, true},
    {"StatusNotInstalled", kSample, {"status"}, 11, true},
    {"StatusPartlyInstalled", PartlyInstalled, {"status"}, 17, true},
    {"StatusWithoutLordExe", WithoutLordExe, {"status"}, 12, false},
    {"StatusWithoutModuleList", WithoutModuleList, {"status"}, 13, false},
    {"StatusAllNothingFound",
     [](const InstallTree& t) {
       WriteInstalled(t);
       WriteFileBytes(t.Lord("IGM.BAT"), "@ECHO OFF\r\nIGM.EXE %1\r\n");
       WriteFileBytes(t.Lord("IGM.EXE"), "MZ");
     },
     {"status", "--all"},
     0,
     true},
    {"StatusAllFindings", PartlyInstalled, {"status", "--all"}, 19, false, true},
    {"StatusJson", kInstalled, {"status", "--json"}, 0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliQuietTest, testing::ValuesIn(kQuietCases),
                         [](const testing::TestParamInfo<QuietCase>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace e2e
