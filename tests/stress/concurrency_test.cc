// Sharing LORD's files. Two instances of the program started together on one
// tree: one does the work, the other says the directory is busy (or finds
// the work done) and changes nothing, and the files come out exactly as after
// one run. Another writer (the game, between players) appending to
// 3RDPARTY.DAT and LOGNOW.TXT and rewriting Bar.txt at random moments while
// an install or an uninstall runs: none of its text may be lost, whether the
// run ends well or gives up on a file that keeps changing (error 5). And a
// writer that appends at the worst moment of each pass of the uninstall's
// filter, the same way on every trial.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dosfiles/text_file.h"
#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::WriteFileBytes;

const std::string kOldMaint = "@ECHO OFF\r\nquox.bat /M\r\nCLEAN.EXE\r\n";
const std::string kPlainMaint = "@ECHO OFF\r\nCLEAN.EXE\r\n";
const std::string kInstalledMaint = kPlainMaint + "call quox.bat /M\r\n";
const std::string kSettings = "C:\\LORD\\\r\n";
const std::string kLastEntry = "C:\\LORD\\LAST.BAT *\r\nLast.\r\n";
const std::string kNews = "Today's news\r\n";

// Other modules' entries, about `bytes` of them.
std::string OtherModules(size_t bytes) {
  std::string body;
  for (int i = 0; body.size() < bytes; ++i) {
    body += "C:\\LORD\\MOD" + std::to_string(i) + ".BAT *\r\n`2Module number " + std::to_string(i) +
            " of the big list.\r\n";
  }
  return body;
}

// A module list with the entry near its end (`with_entry`) and without.
struct ModuleList {
  std::string with_entry, without;
};

ModuleList MakeList(size_t bytes) {
  const std::string body = OtherModules(bytes);
  return {body + e2e::kEntryLines + kLastEntry, body + kLastEntry};
}

// About 24 MB, so that the filter and the scan keep a run busy for a while.
const ModuleList& LargeList() {
  static const ModuleList list = MakeList(24u << 20);
  return list;
}

std::string BarText(const std::string& label) {
  std::string text;
  for (int i = 1; i <= 18; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "  `0%s, line %02d of 18\r\n", label.c_str(), i);
    text += line;
  }
  return text;
}

// The text split into lines that each keep their CR LF; a tail without one
// is a line of its own.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    end = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The bar conversation after the announcement: its oldest message (two
// lines) gone, the module's one added at the end.
std::string Rotated(const std::string& bar) {
  std::vector<std::string> lines = Lines(bar);
  std::string out;
  for (size_t i = 2; i < 18; ++i) out += i < lines.size() ? lines[i] : "\r\n";
  return out + e2e::kBarMessage;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

bool Shows(const Outcome& o, const std::string& text) {
  return o.seen.find(text) != std::string::npos || o.screen.find(text) != std::string::npos;
}

// "" when the two are equal; else where they part (the files are too large
// to print).
std::string Difference(const std::optional<std::string>& got,
                       const std::optional<std::string>& want) {
  if (got == want) return "";
  if (!got || !want) return got ? "present, expected missing" : "missing";
  size_t at = 0;
  while (at < got->size() && at < want->size() && (*got)[at] == (*want)[at]) ++at;
  auto around = [at](const std::string& s) { return s.substr(at < 40 ? 0 : at - 40, 100); };
  return std::to_string(got->size()) + " bytes, expected " + std::to_string(want->size()) +
         "; they part at " + std::to_string(at) + ": got \"" + around(*got) + "\", expected \"" +
         around(*want) + "\"";
}

// QUOX_STRESS_SEED=N replays the random choices of a run (not its timing).
unsigned SeedFromEnvironment() {
  const char* seed = std::getenv("QUOX_STRESS_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10))
                         : std::random_device{}();
}

const std::vector<std::string> kLordNames = {"3RDPARTY.DAT", "MAINT.BAT", "QUOX.BAT", "LOGNOW.TXT",
                                             "Bar.txt"};
const std::vector<std::string> kModuleNames = {"QUOXCFG.CFG"};

void Plant(const e2e::InstallTree& tree, const FileSet& files) {
  for (const auto& [key, content] : files) {
    if (!content) continue;
    const std::string name = key.substr(key.find('/') + 1);
    WriteFileBytes(key.rfind("LORD/", 0) == 0 ? tree.Lord(name) : tree.ModuleDir(name), *content);
  }
}

// ---------------------------------------------------------------------------
// Two instances at once.

struct PairCase {
  const char* name;
  char command;
  FileSet before, after;
  const char* did_it;      // what the instance that did the work shows
  const char* found_done;  // what one shows that comes after it, finding nothing to do
};

PairCase UninstallPair() {
  FileSet before = {{"LORD/3RDPARTY.DAT", LargeList().with_entry},
                    {"LORD/MAINT.BAT", kOldMaint},
                    {"LORD/QUOX.BAT", e2e::kLauncher},
                    {"LORD/LOGNOW.TXT", kNews},
                    {"LORD/Bar.txt", BarText("Original")},
                    {"MODULE/QUOXCFG.CFG", kSettings}};
  FileSet after = before;
  after["LORD/3RDPARTY.DAT"] = LargeList().without;
  after["LORD/MAINT.BAT"] = kPlainMaint;
  return {"uninstall", 'u', before, after, "successfully un-installed", "YEOW!"};
}

PairCase InstallPair() {
  FileSet before = {{"LORD/3RDPARTY.DAT", LargeList().without},
                    {"LORD/MAINT.BAT", kPlainMaint},
                    {"LORD/QUOX.BAT", std::nullopt},
                    {"LORD/LOGNOW.TXT", kNews},
                    {"LORD/Bar.txt", BarText("Original")},
                    {"MODULE/QUOXCFG.CFG", std::nullopt}};
  FileSet after = {{"LORD/3RDPARTY.DAT", LargeList().without + e2e::kEntryLines},
                   {"LORD/MAINT.BAT", kInstalledMaint},
                   {"LORD/QUOX.BAT", e2e::kLauncher},
                   {"LORD/LOGNOW.TXT", kNews + e2e::kNewsItem},
                   {"LORD/Bar.txt", Rotated(BarText("Original"))},
                   {"MODULE/QUOXCFG.CFG", kSettings}};
  return {"install", 'i', before, after, "Successfully installed", "WOAH BABY!"};
}

void RunPairs(const PairCase& c) {
  const int rounds = FullStress() ? 50 : 3;
  const unsigned seed = SeedFromEnvironment();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> later_ms(0, 1500);
  int busy = 0, found_done = 0, wrong = 0;
  for (int round = 0; round < rounds; ++round) {
    // Even rounds start the two together; odd ones start the second a random
    // while later, so that it may also come after the first has finished.
    const int delay_ms = round % 2 == 1 ? later_ms(random) : 0;
    SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round) + ", second started " +
                 std::to_string(delay_ms) + " ms later (seed " + std::to_string(seed) + ")");
    // Laid out here, before the runs: a file still open for writing in this
    // thread would be inherited by the child that the other thread forks.
    e2e::InstallTree tree;
    Plant(tree, c.before);
    auto run = [&](int after_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      return DriveRun(tree.Options(), c.command);
    };
    auto first = std::async(std::launch::async, run, 0);
    auto second = std::async(std::launch::async, run, delay_ms);
    const Outcome outcomes[] = {first.get(), second.get()};

    int did_it = 0;
    for (const Outcome& o : outcomes) {
      EXPECT_EQ(o.exit_code, 0) << o.seen << o.screen;
      EXPECT_TRUE(o.modes_restored);
      EXPECT_TRUE(o.cursor_visible);
      const bool worked = Shows(o, c.did_it), was_busy = Shows(o, "BUSY!"),
                 done = Shows(o, c.found_done);
      EXPECT_EQ(worked + was_busy + done, 1)
          << "each run either works, finds the directory busy, or finds "
             "the work done\n"
          << o.seen;
      if (was_busy) {
        EXPECT_TRUE(Shows(o, "Another quoxcfg is working in C:\\LORD\\ ") ||
                    Shows(o, "Another quoxcfg is working in C:\\DOORS\\QUOX\\ "))
            << o.seen;
        EXPECT_TRUE(Shows(o, "Nothing was changed.")) << o.seen;
      }
      did_it += worked;
      busy += was_busy;
      found_done += done;
    }
    EXPECT_EQ(did_it, 1) << "exactly one of the two does the work";

    const FileSet got = ReadHostFiles(tree, kLordNames, kModuleNames);
    for (const auto& [key, want] : c.after) {
      const std::string difference = Difference(got.at(key), want);
      wrong += !difference.empty();
      EXPECT_EQ(difference, "") << key;
    }
    for (const std::string& name : StrayFiles(tree, got)) ADD_FAILURE() << "left behind: " << name;
  }
  std::printf(
      "two %ss at once: %d rounds (seed %u), %d runs saw BUSY!, %d found the work done (%s), "
      "files wrong %d\n",
      c.name, rounds, seed, busy, found_done, c.found_done, wrong);
}

TEST(StressConcurrencyTest, TwoUninstallsAtOnceRemoveTheEntryOnce) { RunPairs(UninstallPair()); }

TEST(StressConcurrencyTest, TwoInstallsAtOnceAddTheEntryOnce) { RunPairs(InstallPair()); }

// ---------------------------------------------------------------------------
// Another writer while the program works.

// Writes as LORD does between players: a line appended to 3RDPARTY.DAT or
// LOGNOW.TXT (O_APPEND, one write), or Bar.txt rewritten in place with a new
// conversation (O_TRUNC, one write), at random moments until stopped. Every
// text is numbered, all of one length, so that only the file's times and
// identity can tell one from the next. What was written is kept, in order.
//
// Random moments alone would seldom fall into the few milliseconds in which
// the program has read a file through and not yet replaced it, so the writer
// also watches the program's copy (3RDPARTY.HOL, BAR1.BAK): once the copy
// has about all of the file's text, on a toss of a coin, it writes to that
// file (while the copy is flushed and renamed). A write that holds the file
// open across the rename is left to the planned writer further down, which
// makes one on every pass. The moments decide only when the writer writes;
// the verdicts hold whatever they are.
class OtherWriter {
 public:
  OtherWriter(const e2e::InstallTree& tree, unsigned seed)
      : list_(tree.Lord("3RDPARTY.DAT")),
        news_(tree.Lord("LOGNOW.TXT")),
        bar_(tree.Lord("Bar.txt")),
        list_copy_(tree.Lord("3RDPARTY.HOL")),
        bar_copy_(tree.Lord("BAR1.BAK")),
        random_(seed),
        thread_([this] { Run(); }) {}
  ~OtherWriter() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // After Stop.
  std::vector<std::string> list_lines, news_lines, bar_texts;
  int failed_writes = 0;
  int while_copying = 0;  // writes made while the program's copy was there
  int writes() const {
    return static_cast<int>(list_lines.size() + news_lines.size() + bar_texts.size());
  }

 private:
  void Run() {
    // From a few milliseconds to a few hundred, evenly on a log scale: many
    // writes close together, and some long quiet spells.
    std::uniform_real_distribution<double> log_gap(std::log(2.0), std::log(300.0));
    auto next_gap = [&] {
      return std::chrono::microseconds(static_cast<long>(1000 * std::exp(log_gap(random_))));
    };
    std::uniform_int_distribution<int> which(0, 2);
    auto next = std::chrono::steady_clock::now() + next_gap();
    bool list_armed = true, bar_armed = true;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::microseconds(250), [this] { return stop_; })) {
      if (CopyNearlyWhole(list_copy_, list_, &list_armed) && coin_(random_)) {
        AppendLine(list_, "`2Another writer's line ", &list_lines);
        ++while_copying;
      }
      if (CopyNearlyWhole(bar_copy_, bar_, &bar_armed) && coin_(random_)) {
        NewBar();
        ++while_copying;
      }
      if (std::chrono::steady_clock::now() < next) continue;
      switch (which(random_)) {
        case 0:
          AppendLine(list_, "`2Another writer's line ", &list_lines);
          break;
        case 1:
          AppendLine(news_, "  `0Another writer's news ", &news_lines);
          break;
        default:
          NewBar();
          break;
      }
      next = std::chrono::steady_clock::now() + next_gap();
    }
  }

  static off_t SizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }

  // Whether the copy of `file` has come within 4 KB of its size, for the
  // first time since the copy was made (*armed).
  static bool CopyNearlyWhole(const std::string& copy, const std::string& file, bool* armed) {
    const off_t copy_size = SizeOf(copy);
    if (copy_size < 0) {
      *armed = true;
      return false;
    }
    if (!*armed || copy_size + 4096 < SizeOf(file)) return false;
    *armed = false;
    return true;
  }

  std::string Number() {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", ++numbered_);
    return number;
  }

  void AppendLine(const std::string& path, const std::string& text, std::vector<std::string>* log) {
    Write(path, O_APPEND, text + Number() + "\r\n", log);
  }
  void NewBar() { Write(bar_, O_TRUNC, BarText("Bar text " + Number()), &bar_texts); }

  // One open, one write, one close; kept in `log` once it is written.
  void Write(const std::string& path, int flags, const std::string& text,
             std::vector<std::string>* log) {
    // Close-on-exec: a descriptor that leaked into the program would hold
    // the file open for writing for the whole run.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags);
    if (fd < 0) {
      ++failed_writes;
      return;
    }
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!whole) {
      ++failed_writes;
      return;
    }
    log->push_back(text);
  }

  const std::string list_, news_, bar_, list_copy_, bar_copy_;
  std::mt19937 random_;
  std::bernoulli_distribution coin_{0.5};
  int numbered_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything above is ready
};

// Checks a file that the program and the writer both append to: it must be
// one of `starts` (the original, or what the program made of it) followed by
// every line the writer appended, in order, with the program's `block`
// standing among them `block_count` times (0 or 1), whole, at a line
// boundary. "" when it is so; else what is wrong.
std::string CheckAppended(const std::string& got, const std::vector<std::string>& starts,
                          const std::vector<std::string>& appended, const std::string& block,
                          size_t block_count) {
  if (!block.empty() && Count(got, block) != block_count) {
    return "the program's lines appear " + std::to_string(Count(got, block)) + " times, expected " +
           std::to_string(block_count);
  }
  std::string why = "it starts with none of the expected texts (original lines lost or damaged)";
  for (const std::string& start : starts) {
    if (got.compare(0, start.size(), start) != 0) continue;
    std::vector<std::string> rest = Lines(got.substr(start.size()));
    if (block_count == 1) {
      const std::vector<std::string> block_lines = Lines(block);
      auto at = std::search(rest.begin(), rest.end(), block_lines.begin(), block_lines.end());
      if (at == rest.end()) return "the program's lines are not whole lines after the original";
      rest.erase(at, at + static_cast<long>(block_lines.size()));
    }
    if (rest == appended) return "";
    why = std::to_string(rest.size()) + " lines after the original, the writer appended " +
          std::to_string(appended.size());
    for (const std::string& line : appended) {
      if (std::find(rest.begin(), rest.end(), line) == rest.end()) {
        why += "; lost: " + line.substr(0, line.size() - 2);
        break;
      }
    }
  }
  return why;
}

struct WriterTally {
  int trials = 0, stopped = 0, writes = 0, while_copying = 0, lost = 0;
};

class StressConcurrencyWriterTest : public ::testing::Test {
 protected:
  // An uninstall (3RDPARTY.DAT filtered through its copy while it grows) or
  // an install with the announcement (entry and news appended, the bar
  // conversation rotated while it is rewritten).
  void RunWithWriter(char command, int trial, unsigned seed, const ModuleList& list,
                     WriterTally* tally) {
    const bool install = command == 'i';
    const std::string original_bar = BarText("Original bar");
    const std::string original_list = install ? list.without : list.with_entry;
    e2e::InstallTree tree;
    Plant(tree,
          {{"LORD/3RDPARTY.DAT", original_list},
           {"LORD/MAINT.BAT", install ? kPlainMaint : kOldMaint},
           {"LORD/QUOX.BAT", install ? std::nullopt : std::optional<std::string>(e2e::kLauncher)},
           {"LORD/LOGNOW.TXT", kNews},
           {"LORD/Bar.txt", original_bar},
           {"MODULE/QUOXCFG.CFG", install ? std::nullopt : std::optional<std::string>(kSettings)}});
    const unsigned trial_seed = seed + static_cast<unsigned>(trial) * 2 + install;
    SCOPED_TRACE(std::string(install ? "install" : "uninstall") + " trial " +
                 std::to_string(trial) + ", writer seed " + std::to_string(trial_seed));
    Outcome o;
    auto writer = std::make_unique<OtherWriter>(tree, trial_seed);
    o = DriveRun(tree.Options(), command);
    writer->Stop();

    ++tally->trials;
    tally->writes += writer->writes();
    tally->while_copying += writer->while_copying;
    EXPECT_EQ(writer->failed_writes, 0);
    EXPECT_TRUE(o.modes_restored);
    EXPECT_TRUE(o.cursor_visible);
    // A file that changes on every pass is given up on with error 5; no
    // other end is right here.
    const bool stopped = o.exit_code == 5;
    if (stopped) {
      ++tally->stopped;
      EXPECT_EQ(RunErrorOnScreen(o.screen), 5) << o.screen;
    } else {
      EXPECT_EQ(o.exit_code, 0) << o.seen << o.screen;
      EXPECT_TRUE(Shows(o, install ? "Successfully installed" : "successfully un-installed"))
          << o.seen;
    }

    const FileSet got = ReadHostFiles(tree, kLordNames, kModuleNames);
    int lost = 0;
    auto judge = [&](const std::string& key, const std::string& why) {
      if (why.empty()) return;
      ++lost;
      ADD_FAILURE() << key << ": " << why << "\n" << o.seen << o.screen;
    };
    const std::string list_text = got.at("LORD/3RDPARTY.DAT").value_or("");
    const std::string news_text = got.at("LORD/LOGNOW.TXT").value_or("");
    const std::string bar_text = got.at("LORD/Bar.txt").value_or("");
    if (install) {
      // Every step that appends comes before the bar's rotation, the only
      // step that may give up.
      judge("3RDPARTY.DAT",
            CheckAppended(list_text, {original_list}, writer->list_lines, e2e::kEntryLines, 1));
      judge("LOGNOW.TXT", CheckAppended(news_text, {kNews}, writer->news_lines, e2e::kNewsItem, 1));
    } else {
      // A run that gave up may have given up on a later pass.
      std::vector<std::string> starts = {list.without};
      if (stopped) starts.push_back(list.with_entry);
      judge("3RDPARTY.DAT", CheckAppended(list_text, starts, writer->list_lines, "", 0));
      judge("LOGNOW.TXT", CheckAppended(news_text, {kNews}, writer->news_lines, e2e::kNewsItem, 0));
    }
    // The bar: the writer's last conversation, or the rotation of it.
    const std::string last_bar =
        writer->bar_texts.empty() ? original_bar : writer->bar_texts.back();
    std::vector<std::string> bars;
    if (!install || stopped || !writer->bar_texts.empty()) bars.push_back(last_bar);
    if (install) bars.push_back(Rotated(last_bar));
    if (std::find(bars.begin(), bars.end(), bar_text) == bars.end()) {
      std::string which = "neither the writer's last text nor its rotation";
      for (size_t i = 0; i + 1 < writer->bar_texts.size(); ++i) {
        if (bar_text == writer->bar_texts[i] || bar_text == Rotated(writer->bar_texts[i])) {
          which = "from the writer's text " + std::to_string(i + 1) + " of " +
                  std::to_string(writer->bar_texts.size()) + ": a later one was lost";
        }
      }
      if (writer->bar_texts.empty() && bar_text == original_bar) which = "the rotation was lost";
      judge("Bar.txt", which + ":\n" + bar_text);
    }

    // The files the writer leaves alone: exactly as after the run, or as
    // before a step that was given up on.
    const std::optional<std::string>& maint = got.at("LORD/MAINT.BAT");
    if (install) {
      EXPECT_EQ(maint, kInstalledMaint);
    } else if (stopped) {
      EXPECT_EQ(maint, kOldMaint) << "MAINT.BAT comes after 3RDPARTY.DAT, which was given up on";
    } else {
      EXPECT_EQ(maint, kPlainMaint);
    }
    EXPECT_EQ(got.at("LORD/QUOX.BAT"), std::optional<std::string>(e2e::kLauncher));
    EXPECT_EQ(got.at("MODULE/QUOXCFG.CFG"), std::optional<std::string>(kSettings));
    // A run that gave up may leave its copy beside the untouched file; the
    // next run removes it.
    for (const std::string& name : StrayFiles(tree, got)) {
      if (stopped && (name == "LORD/3RDPARTY.HOL" || name == "LORD/BAR1.BAK")) continue;
      ADD_FAILURE() << "left behind: " << name;
    }
    tally->lost += lost;
  }
};

TEST_F(StressConcurrencyWriterTest, NoWritersTextIsLostDuringAnInstallOrAnUninstall) {
  const int trials = FullStress() ? 40 : 3;
  const unsigned seed = SeedFromEnvironment();
  // Big enough that the filter takes a while, small enough that a pass often
  // ends between two writes, even in a sanitizer build: a run that gives up
  // shows less than one that finishes.
  const ModuleList list = MakeList(2u << 20);
  WriterTally uninstalls, installs;
  for (int trial = 0; trial < trials; ++trial) {
    RunWithWriter('u', trial, seed, list, &uninstalls);
    RunWithWriter('i', trial, seed, list, &installs);
  }
  for (const auto& [name, t] :
       {std::pair{"uninstall", uninstalls}, std::pair{"install", installs}}) {
    std::printf(
        "another writer during an %s: %d trials (seed %u), writer writes %d (%d while the "
        "program's "
        "copy was there), %d runs stopped with Runtime error 005, lost: %d\n",
        name, t.trials, seed, t.writes, t.while_copying, t.stopped, t.lost);
  }
  EXPECT_EQ(uninstalls.lost + installs.lost, 0);
}

// ---------------------------------------------------------------------------
// A writer at the worst moments, pass by pass.
//
// The writer watches the program's copy 3RDPARTY.HOL. Once it holds about all
// of the list (the program has read the list through and is flushing the
// copy), the writer acts on that pass, as its plan says:
//   - kAppendNow: appends a line at once, before the copy replaces the list,
//     so the program must see that the list changed and start again;
//   - kHoldAcrossRename: opens the list now and keeps it open until the copy
//     has taken the list's place or half a second has gone by, and only then
//     writes its line: the program must either wait for it to close the list
//     before the copy takes its place (a file still held open when the wait
//     ends is not replaced at all), or see behind the swap that the file it
//     replaced changed, and make its copy again from it.
// The writer waits for the copy to come and go (states of the directory, not
// moments), so every trial takes one of those roads.
enum class PassAction { kAppendNow, kHoldAcrossRename };

struct PlannedTally {
  int trials = 0, stopped = 0, writes = 0, lost = 0;
};

// Runs uninstalls with the writer following `plan` (its last action repeats
// on every later pass) and checks that every line it wrote is in the list.
PlannedTally UninstallsWithPlannedWriter(const std::vector<PassAction>& plan, int trials) {
  const ModuleList list = MakeList(1u << 20);
  PlannedTally tally;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    e2e::InstallTree tree;
    Plant(tree, {{"LORD/3RDPARTY.DAT", list.with_entry},
                 {"LORD/MAINT.BAT", kOldMaint},
                 {"LORD/QUOX.BAT", e2e::kLauncher},
                 {"MODULE/QUOXCFG.CFG", kSettings}});
    const std::string list_path = tree.Lord("3RDPARTY.DAT"), copy_path = tree.Lord("3RDPARTY.HOL");
    std::atomic<bool> stop{false};
    std::vector<std::string> appended;
    std::thread writer([&] {
      auto size_of = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : off_t{-1};
      };
      auto nearly_whole = [&] {
        const off_t copy = size_of(copy_path);
        return copy >= 0 && copy + 4096 >= size_of(list_path);
      };
      auto look_again = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
      auto inode_of = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
      };
      for (size_t pass = 0; !stop; ++pass) {
        while (!stop && !nearly_whole()) look_again();
        if (stop) break;
        const int fd = ::open(list_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) break;
        const PassAction action = plan[std::min(pass, plan.size() - 1)];
        if (action == PassAction::kHoldAcrossRename) {
          struct stat opened;
          ::fstat(fd, &opened);
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          while (!stop && inode_of(list_path) == opened.st_ino &&
                 std::chrono::steady_clock::now() < until)
            look_again();
        }
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "`2Another writer's line %06zu\r\n", pass + 1);
        if (::write(fd, line, static_cast<size_t>(length)) == length) appended.push_back(line);
        ::close(fd);
        // This pass's copy is done with once it is gone or a new one begins.
        while (!stop && nearly_whole()) look_again();
      }
    });
    const Outcome o = DriveRun(tree.Options(), 'u');
    stop = true;
    writer.join();
    ++tally.trials;
    tally.writes += static_cast<int>(appended.size());
    EXPECT_TRUE(o.modes_restored);
    std::vector<std::string> starts = {list.without};
    if (o.exit_code == 5) {
      ++tally.stopped;
      starts.push_back(list.with_entry);
    } else {
      EXPECT_EQ(o.exit_code, 0) << o.seen << o.screen;
    }
    const std::string why =
        CheckAppended(testing_support::ReadFileBytes(list_path), starts, appended, "", 0);
    tally.lost += !why.empty();
    EXPECT_EQ(why, "") << "exit code " << o.exit_code << ", the writer wrote " << appended.size()
                       << " lines";
  }
  return tally;
}

void PrintPlanned(const char* what, const PlannedTally& t) {
  std::printf("%s: %d uninstalls, %d stopped with Runtime error 005, writer writes %d, lost: %d\n",
              what, t.trials, t.stopped, t.writes, t.lost);
}

TEST(StressConcurrencyPlannedWriterTest, ALineHeldOpenAcrossEveryRenameIsNotLost) {
  PrintPlanned("a writer holding 3RDPARTY.DAT open across every rename",
               UninstallsWithPlannedWriter({PassAction::kHoldAcrossRename}, FullStress() ? 10 : 2));
}

TEST(StressConcurrencyPlannedWriterTest, GivingUpAfterALastPassThatWasWrittenBehindLosesNothing) {
  std::vector<PassAction> plan(dosfiles::kMaxCopyPasses - 1, PassAction::kAppendNow);
  plan.push_back(PassAction::kHoldAcrossRename);
  plan.push_back(PassAction::kAppendNow);
  PrintPlanned(
      "a writer appending on four passes, then holding the list open across the fifth rename",
      UninstallsWithPlannedWriter(plan, FullStress() ? 10 : 2));
}

}  // namespace
}  // namespace stress
