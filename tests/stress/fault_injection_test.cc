// Every file-system call of an install and of an uninstall made to fail in
// turn, through the binary's fault seam (QUOXCFG_FAULT). Whatever fails, the
// run completes or stops with the run-time error that fits the error, each
// host file is whole (as before the step that failed, or as after it, in the
// order the steps run), and the terminal gets its modes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stress_driver.h"
#include "temp_dir.h"
#include "write_log.h"

namespace stress {
namespace {

using testing_support::WriteFileBytes;

// A stat that fails while a path is being matched, name by name, stops the
// run as a path not found (3); elsewhere it is access denied (5).
struct FaultKind {
  const char* op;
  const char* error;
  std::set<int> dos_errors;  // the run-time errors this failure may stop with
  bool via_strace = false;   // op is a system call that strace makes fail
};

const std::vector<FaultKind> kFaultKinds = {
    {"open", "EACCES", {5}},    {"create", "EACCES", {5}}, {"read", "EIO", {100}},
    {"write", "ENOSPC", {101}}, {"fsync", "EIO", {101}},   {"close", "EIO", {100, 101}},
    {"rename", "EACCES", {5}},  {"unlink", "EACCES", {5}}, {"truncate", "EIO", {101}},
    {"stat", "EACCES", {3, 5}}, {"chmod", "EPERM", {5}},
};

// The same failures from outside the program, for the system calls that only
// the file layer makes: strace -e inject. It shows that no call goes around
// the seam above.
const std::vector<FaultKind> kSystemCallKinds = {
    {"fsync", "EIO", {101}, true},      {"renameat", "EACCES", {5}, true},
    {"renameat2", "EACCES", {5}, true}, {"unlinkat", "EACCES", {5}, true},
    {"ftruncate", "EIO", {101}, true},  {"fchmod", "EPERM", {5}, true},
    {"getdents64", "EIO", {100}, true},
};

// A signal that interrupts a call before it did anything (EINTR) is no
// failure: the call is made again, and the run is the clean one.
const std::vector<FaultKind> kInterruptedKinds = {
    {"openat", "EINTR", {}, true},     {"read", "EINTR", {}, true},
    {"pread64", "EINTR", {}, true},    {"newfstatat", "EINTR", {}, true},
    {"fsync", "EINTR", {}, true},      {"flock", "EINTR", {}, true},
    {"getdents64", "EINTR", {}, true}, {"renameat", "EINTR", {}, true},
    {"unlinkat", "EINTR", {}, true},   {"listxattr", "EINTR", {}, true},
    {"faccessat2", "EINTR", {}, true}, {"write", "EINTR", {}, true},
};

const std::vector<int> kShortIndices = {1, 2, 4, 7};

// The files a scenario may touch, in the order its steps change them.
struct Scenario {
  char command;
  std::vector<std::string> lord_files;
  std::vector<std::string> module_files;
  std::vector<std::string> step_order;  // keys of FileSet
  // Steps that are left out, and the run goes on, when their file seems
  // absent. The announcement's looks tell a failure from a file that is not
  // there, so none of its steps is: a fault never skips its news while the
  // bar goes on.
  std::set<std::string> skippable;
  FileSet before;
};

Scenario InstallScenario() {
  Scenario s{'i',
             {"3RDPARTY.DAT", "QUOX.BAT", "MAINT.BAT", "LOGNOW.TXT", "Bar.txt"},
             {"QUOXCFG.CFG"},
             {"MODULE/QUOXCFG.CFG", "LORD/QUOX.BAT", "LORD/3RDPARTY.DAT", "LORD/MAINT.BAT",
              "LORD/LOGNOW.TXT", "LORD/Bar.txt"},
             {},
             {}};
  s.before = {
      {"LORD/3RDPARTY.DAT", e2e::kOtherModules},        {"LORD/QUOX.BAT", std::nullopt},
      {"LORD/MAINT.BAT", "@ECHO OFF\r\nCLEAN.EXE\r\n"}, {"LORD/LOGNOW.TXT", "Today's news\r\n\x1a"},
      {"LORD/Bar.txt", e2e::BarLines(1, 18)},           {"MODULE/QUOXCFG.CFG", std::nullopt}};
  return s;
}

Scenario UninstallScenario() {
  Scenario s{'u',
             {"3RDPARTY.DAT", "QUOX.BAT", "MAINT.BAT", "LOGNOW.TXT", "Bar.txt"},
             {"QUOXCFG.CFG"},
             {"LORD/3RDPARTY.DAT", "LORD/MAINT.BAT"},
             {"LORD/MAINT.BAT"},
             {}};
  s.before = {{"LORD/3RDPARTY.DAT",
               e2e::kOtherModules + e2e::kEntryLines + "C:\\LORD\\LAST.BAT *\r\nLast.\r\n"},
              {"LORD/QUOX.BAT", e2e::kLauncher},
              {"LORD/MAINT.BAT", "@ECHO OFF\r\nquox.bat /M\r\nCLEAN.EXE\r\n"},
              {"LORD/LOGNOW.TXT", "Today's news\r\n"},
              {"LORD/Bar.txt", e2e::BarLines(1, 18)},
              {"MODULE/QUOXCFG.CFG", "C:\\LORD\\\r\n"}};
  return s;
}

void Plant(const e2e::InstallTree& tree, const FileSet& files) {
  for (const auto& [key, content] : files) {
    if (!content) continue;
    bool lord = key.rfind("LORD/", 0) == 0;
    std::string name = key.substr(key.find('/') + 1);
    WriteFileBytes(lord ? tree.Lord(name) : tree.ModuleDir(name), *content);
  }
}

struct RunResult {
  Outcome outcome;
  FileSet files;
  std::vector<std::string> stray;
};

// Trees are laid out on the main thread while no run is going: a copy of the
// binary still open for writing in one thread would be inherited by a child
// forked in another, and its exec would fail with "Text file busy".
std::unique_ptr<e2e::InstallTree> Prepare(const Scenario& s) {
  auto tree = std::make_unique<e2e::InstallTree>();
  Plant(*tree, s.before);
  return tree;
}

// `fault` is OP:N:ERROR; empty for a run without faults.
RunResult Drive(const Scenario& s, const e2e::InstallTree& tree, const FaultKind* kind,
                const std::string& fault) {
  e2e::PtyOptions options = tree.Options();
  if (kind != nullptr && kind->via_strace) {
    const std::string n = fault.substr(fault.find(':') + 1, fault.rfind(':') - fault.find(':') - 1);
    options.argv = {"strace",
                    "-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    std::string("trace=") + kind->op,
                    "-e",
                    std::string("inject=") + kind->op + ":error=" + kind->error + ":when=" + n,
                    tree.ModuleDir("quoxcfg")};
    e2e::WithoutLeakCheck(&options);
  } else if (kind != nullptr) {
    options.env["QUOXCFG_FAULT"] = fault;
  }
  RunResult run;
  run.outcome = DriveRun(options, s.command);
  run.files = ReadHostFiles(tree, s.lord_files, s.module_files);
  run.stray = StrayFiles(tree, run.files);
  return run;
}

RunResult RunClean(const Scenario& s) { return Drive(s, *Prepare(s), nullptr, ""); }

// The files that are neither as before nor as after, or that are out of
// step: once a step's file is found unchanged, no later step may have run
// (unless the step is one that is skipped when its file seems absent).
std::vector<std::string> DamagedFiles(const Scenario& s, const FileSet& after, const FileSet& got) {
  std::vector<std::string> damaged;
  bool later_steps_ran_not = false;
  for (const auto& [key, content] : got) {
    bool in_order = std::find(s.step_order.begin(), s.step_order.end(), key) != s.step_order.end();
    if (!in_order && content != s.before.at(key)) damaged.push_back(key + " (not a step's file)");
  }
  for (const std::string& key : s.step_order) {
    const bool is_before = got.at(key) == s.before.at(key);
    const bool is_after = got.at(key) == after.at(key);
    if (!is_before && !is_after) {
      damaged.push_back(key + " (neither before nor after)");
    } else if (is_after && !is_before && later_steps_ran_not) {
      damaged.push_back(key + " (changed after an earlier step did not run)");
    }
    if (is_before && !is_after && !s.skippable.count(key)) later_steps_ran_not = true;
  }
  return damaged;
}

struct Tally {
  int points = 0;
  int fired = 0;
  int stopped = 0;
  int damaged = 0;
  int stray = 0;
};

class StressFaultInjectionTest : public ::testing::Test {
 protected:
  void RunAllFaults(const Scenario& s, const std::vector<FaultKind>& kinds) {
    RunResult clean = RunClean(s);
    ASSERT_EQ(clean.outcome.exit_code, 0) << clean.outcome.screen;
    ASSERT_TRUE(clean.stray.empty());
    ASSERT_NE(clean.files, s.before) << "the clean run changed nothing";
    const bool full = FullStress();
    Tally tally;
    for (const FaultKind& kind : kinds) {
      int quiet_batches = 0;
      // A few at a time: the runs spend most of their time in the program's
      // progress pauses. The short form tries calls 1, 2, 4 and 7 of each kind
      // (early, middle and late steps); the full one every call, until nine
      // in a row change nothing.
      for (int n = 1;; n += 3) {
        const std::vector<int> indices = full ? std::vector<int>{n, n + 1, n + 2} : kShortIndices;
        std::vector<std::string> faults;
        std::vector<std::unique_ptr<e2e::InstallTree>> trees;
        for (int i : indices) {
          faults.push_back(std::string(kind.op) + ":" + std::to_string(i) + ":" + kind.error);
          trees.push_back(Prepare(s));
        }
        std::vector<std::pair<std::string, std::future<RunResult>>> batch;
        for (size_t i = 0; i < faults.size(); ++i) {
          batch.emplace_back(faults[i], std::async(std::launch::async, Drive, std::cref(s),
                                                   std::cref(*trees[i]), &kind, faults[i]));
        }
        bool any_fired = false;
        for (auto& [fault, future] : batch) {
          RunResult run = future.get();
          bool fired = run.outcome.exit_code != clean.outcome.exit_code ||
                       run.files != clean.files || run.outcome.screen != clean.outcome.screen;
          any_fired |= fired;
          Check(s, clean, kind, fault, run, &tally, fired);
        }
        quiet_batches = any_fired ? 0 : quiet_batches + 1;
        if (!full || quiet_batches == 3) break;
      }
    }
    std::printf(
        "%s%s: fault points tried %d (%d changed the run, %d stopped with a run-time error), "
        "files damaged %d, temporaries left %d\n",
        s.command == 'i' ? "install" : "uninstall", kinds[0].via_strace ? " (strace)" : "",
        tally.points, tally.fired, tally.stopped, tally.damaged, tally.stray);
    EXPECT_EQ(tally.damaged, 0);
  }

  void Check(const Scenario& s, const RunResult& clean, const FaultKind& kind,
             const std::string& fault, const RunResult& run, Tally* tally, bool fired) {
    ++tally->points;
    tally->fired += fired;
    const Outcome& o = run.outcome;
    SCOPED_TRACE(fault + "\n" + o.screen);
    if (o.exit_code != 0) {
      ++tally->stopped;
      EXPECT_TRUE(kind.dos_errors.count(o.exit_code)) << "exit code " << o.exit_code;
      EXPECT_EQ(RunErrorOnScreen(o.screen), o.exit_code);
    }
    EXPECT_TRUE(o.modes_restored);
    EXPECT_TRUE(o.cursor_visible);
    std::vector<std::string> damaged = DamagedFiles(s, clean.files, run.files);
    tally->damaged += static_cast<int>(damaged.size());
    for (const std::string& d : damaged) ADD_FAILURE() << "damaged: " << d;
    tally->stray += static_cast<int>(run.stray.size());
    for (const std::string& name : run.stray)
      std::printf("  %s left %s\n", fault.c_str(), name.c_str());
  }
};

TEST_F(StressFaultInjectionTest, InstallWithTheAnnouncement) {
  RunAllFaults(InstallScenario(), kFaultKinds);
}

TEST_F(StressFaultInjectionTest, UninstallDecliningTheAutoDeletion) {
  RunAllFaults(UninstallScenario(), kFaultKinds);
}

// How many calls of each kind a run makes before the file layer's first
// one after the terminal's set-up (the open of "/" that every look-up starts
// from): the loader's, the locale's and the terminal database's calls are
// the libraries' business, not the program's. Read from a clean run under
// strace.
std::map<std::string, int> CallsBeforeTheFileLayer(const Scenario& s) {
  const std::unique_ptr<e2e::InstallTree> tree = Prepare(s);
  const std::string log = tree->Drive("strace.log");
  std::string kinds;
  for (const FaultKind& kind : kInterruptedKinds)
    kinds += std::string(kinds.empty() ? "" : ",") + kind.op;
  e2e::PtyOptions options = tree->Options();
  options.argv = {
      "strace", "-f", "-qq", "-o", log, "-e", "trace=" + kinds, tree->ModuleDir("quoxcfg")};
  e2e::WithoutLeakCheck(&options);
  const Outcome traced = DriveRun(options, s.command);
  EXPECT_EQ(traced.exit_code, 0) << traced.screen;
  std::map<std::string, int> before;
  std::istringstream lines(testing_support::ReadFileBytes(log));
  bool terminal_read = false;
  for (std::string line; std::getline(lines, line);) {
    terminal_read |= line.find("terminfo") != std::string::npos;
    if (terminal_read && line.find("openat(AT_FDCWD, \"/\", ") != std::string::npos) break;
    // "PID  call(...": strace pads short process ids with blanks.
    const size_t name = line.find_first_not_of(' ', line.find(' ')), paren = line.find('(', name);
    if (name != std::string::npos && paren != std::string::npos)
      ++before[line.substr(name, paren - name)];
  }
  return before;
}

// Each kind at the calls of the short form after the program's start
// (every call up to 40 under make stress): the run must be exactly the
// clean one.
TEST_F(StressFaultInjectionTest, InterruptedSystemCallsAreMadeAgain) {
  if (!e2e::StraceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
  int points = 0, differed = 0;
  for (const Scenario& s : {InstallScenario(), UninstallScenario()}) {
    const RunResult clean = RunClean(s);
    ASSERT_EQ(clean.outcome.exit_code, 0) << clean.outcome.screen;
    const std::map<std::string, int> start = CallsBeforeTheFileLayer(s);
    ASSERT_FALSE(start.empty()) << "no calls before the file layer's first: strace's log is empty";
    std::vector<int> indices = kShortIndices;
    if (FullStress()) {
      indices.clear();
      for (int n = 1; n <= 40; ++n) indices.push_back(n);
    }
    for (const FaultKind& kind : kInterruptedKinds) {
      std::vector<std::unique_ptr<e2e::InstallTree>> trees;
      std::vector<std::pair<std::string, std::future<RunResult>>> batch;
      const auto started = start.find(kind.op);
      const int offset = started == start.end() ? 0 : started->second;
      for (size_t i = 0; i < indices.size(); ++i) trees.push_back(Prepare(s));
      for (size_t i = 0; i < indices.size(); ++i) {
        const std::string fault =
            std::string(kind.op) + ":" + std::to_string(offset + indices[i]) + ":EINTR";
        batch.emplace_back(fault, std::async(std::launch::async, Drive, std::cref(s),
                                             std::cref(*trees[i]), &kind, fault));
      }
      for (auto& [fault, future] : batch) {
        const RunResult run = future.get();
        SCOPED_TRACE(std::string(1, s.command) + " " + fault +
                     " (the program's calls of it began after " + std::to_string(offset) + ")\n" +
                     run.outcome.screen);
        ++points;
        const bool same = run.outcome.exit_code == 0 && run.files == clean.files &&
                          run.stray.empty() && run.outcome.modes_restored;
        differed += !same;
        EXPECT_TRUE(same) << "exit code " << run.outcome.exit_code;
      }
    }
  }
  std::printf("interrupted system calls (strace): %d tried, %d changed the run\n", points,
              differed);
}

TEST_F(StressFaultInjectionTest, SystemCallsFailedByStrace) {
  if (!e2e::StraceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
  RunAllFaults(InstallScenario(), kSystemCallKinds);
  RunAllFaults(UninstallScenario(), kSystemCallKinds);
}

}  // namespace
}  // namespace stress
