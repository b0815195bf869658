// The program in a pseudo-terminal beside the alternatives an operator knows:
//
//   terminal   bytes and write(2) calls for the first menu, one marker move
//              and a return to the menu, on each terminal type, against what
//              curses itself writes for the same screens (curses_screen.cc),
//              and against a renderer that writes every cell with its colour;
//   keys       a key to the screen: Down at the menu until the marker has
//              moved, median of N, against the same in `dialog --menu`; and
//              the system calls between reading the key and waiting for the
//              next (counted by strace);
//   startup    exec to the complete menu, median of N runs, against
//              `dialog --menu` with three entries and against a program that
//              only replays the menu's bytes (the least any program showing
//              it must do);
//   cpu        a whole install driven by keys: the child's CPU time against
//              the wall time, and its wake-ups;
//   pause      wake-ups per hundredth of a second paused, against polling the
//              clock every millisecond.
//
// Usage: pty_bench [terminal|keys|startup|cpu|pause|all] [--runs N] [--keys N]
//        pty_bench --render-cells FILE   (the baseline renderer itself)
// Figures go to standard output. Nothing here fails on a time: the exit code
// is 0 unless a run could not be driven at all. Write calls are counted with
// strace; without it they are left out.
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "host/clock.h"
#include "lord_samples.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "textutil/cp437.h"
#include "write_log.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Key;
using e2e::PtyOptions;
using e2e::PtySession;
using e2e::WriteCounts;
namespace ts = testing_support;

constexpr char32_t kMarker = U'\u221A';
constexpr size_t kFirstMenuTarget = 500, kMoveTarget = 34, kRedrawTarget = 64;
constexpr double kReplayTarget = 1.3;
constexpr double kKeyTarget = 1.0, kStartupTarget = 0.6, kCpuTarget = 0.015, kWakeUpTarget = 3.0;
constexpr int kKeyCallsTarget = 3;
const char* const kTerminalTypes[] = {"xterm-256color", "xterm", "screen", "tmux-256color",
                                      "linux",          "vt100", "vt220",  "ansi"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pty_bench: %s\n", what.c_str());
  std::exit(1);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// A drive C: with a LORD tree and a copy of the program beside the module's
// own ZEMBREL.EXE in its module directory, as operators lay it out.
class LordTree {
 public:
  // `program`: the build of the program to copy there.
  explicit LordTree(const std::string& program = e2e::QuoxcfgPath()) {
    ts::MakeDirs(Lord(""));
    ts::MakeDirs(Module(""));
    ts::WriteFileBytes(Module("quoxcfg"), ts::ReadFileBytes(program));
    ::chmod(Module("quoxcfg").c_str(), 0755);
    ts::WriteFileBytes(Module("ZEMBREL.EXE"), "MZ");
    ts::WriteFileBytes(Lord("LORD.EXE"), "MZ");
  }
  std::string Lord(const std::string& name) const { return temp_.Path("C/LORD/" + name); }
  std::string Module(const std::string& name) const { return temp_.Path("C/DOORS/QUOX/" + name); }
  std::string Scratch(const std::string& name) const { return temp_.Path(name); }
  PtyOptions Options() const {
    PtyOptions options;
    options.argv = {Module("quoxcfg")};
    options.cwd = Module("");
    options.env["QUOXCFG_DRIVE_C"] = temp_.Path("C");
    return options;
  }

 private:
  ts::ScopedTempDir temp_;
};

// The menu is whole when its last row is written and the marker stands on
// `marker_row` (5 for the first entry).
bool MenuComplete(const PtySession& s, int marker_row = 5) {
  return s.CharAt(1, marker_row) == kMarker && s.RowText(9).find("\\.") != std::string::npos;
}

void WaitOrFail(PtySession& s, const std::function<bool()>& done, const char* what) {
  if (!s.WaitUntil(done)) Fail(std::string("no ") + what + " on the screen:\n" + s.ScreenText());
}

// The screen `done` describes has come, and the program waits for a key:
// everything it wrote for the step has been read.
void WaitForStep(PtySession& s, const std::function<bool()>& done, const char* what) {
  WaitOrFail(s, done, what);
  if (!s.WaitForKeyWait()) Fail(std::string("no key wait after the ") + what);
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// ---- The baseline renderer -------------------------------------------------

// One cell as the terminal emulator saw it.
struct Cell {
  char32_t ch;
  int fg, bg;
};

std::vector<Cell> CaptureCells(const PtySession& s) {
  std::vector<Cell> cells;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      cells.push_back({s.CharAt(col, row), s.ForegroundAt(col, row), s.BackgroundAt(col, row)});
    }
  }
  return cells;
}

// What a renderer that knows nothing of what is already shown writes: each
// row positioned, each cell with its full colour, then the character.
std::string FullCellFrame(const std::vector<Cell>& cells) {
  std::string out = "\x1b[?25l";
  for (int row = 0; row < 25; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < 80; ++col) {
      const Cell& c = cells[static_cast<size_t>(row * 80 + col)];
      int fg = c.fg < 0 ? 7 : c.fg, bg = c.bg < 0 ? 0 : c.bg & 7;
      int fg_code = (fg & 8 ? 90 : 30) + console::kPcAnsiColour[fg & 7];
      out += "\x1b[" + std::to_string(fg_code) + ";" +
             std::to_string(40 + console::kPcAnsiColour[bg]) + "m";
      textutil::AppendUtf8(c.ch == 0 ? U' ' : c.ch, &out);
    }
  }
  return out + "\x1b[0m";
}

void SaveCells(const std::vector<Cell>& cells, const std::string& path) {
  std::ofstream out(path);
  for (const Cell& c : cells)
    out << static_cast<unsigned long>(c.ch) << ' ' << c.fg << ' ' << c.bg << '\n';
}

int RenderCells(const char* path) {
  std::ifstream in(path);
  std::vector<Cell> cells;
  unsigned long ch;
  int fg, bg;
  while (in >> ch >> fg >> bg) cells.push_back({static_cast<char32_t>(ch), fg, bg});
  if (cells.size() != 2000) return 2;
  std::string frame = FullCellFrame(cells);
  if (write(STDOUT_FILENO, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
    return 1;
  char key;
  return read(STDIN_FILENO, &key, 1) < 0 ? 1 : 0;  // stays up until a key or hang-up
}

bool SameScreen(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    bool blank_a = a[i].ch == 0 || a[i].ch == ' ', blank_b = b[i].ch == 0 || b[i].ch == ' ';
    if (blank_a && blank_b && (a[i].bg < 0 ? 0 : a[i].bg) == (b[i].bg < 0 ? 0 : b[i].bg)) continue;
    if (a[i].ch != b[i].ch || a[i].fg != b[i].fg || a[i].bg != b[i].bg) return false;
  }
  return true;
}

size_t FullCellBytes(const std::vector<Cell>& menu, bool* same) {
  ts::ScopedTempDir temp;
  SaveCells(menu, temp.Path("cells"));
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) Fail("cannot find this program's own path");
  self[n] = '\0';
  PtyOptions options;
  options.argv = {self, "--render-cells", temp.Path("cells")};
  PtySession baseline(options);
  WaitForStep(
      baseline, [&] { return baseline.RowText(9).find("\\.") != std::string::npos; },
      "baseline frame");
  *same = SameScreen(CaptureCells(baseline), menu);
  return baseline.BytesRead();
}

// ---- Terminal output -------------------------------------------------------

// One update: what reached the terminal.
struct Update {
  size_t bytes = 0;
  int writes = -1;  // -1: not counted (no strace)
};

struct TypeFigures {
  Update first_menu, move, back;
  bool back_same = false;
  std::vector<Cell> menu, moved;
};

// Counts between two key waits, when the program runs under strace.
class StepCounter {
 public:
  StepCounter(PtySession& s, std::string log) : s_(s), log_(std::move(log)) { Mark(); }
  void Mark() {
    bytes_ = s_.BytesRead();
    if (!log_.empty()) counts_ = e2e::CountWrites(log_);
  }
  Update Step() {
    Update u;
    u.bytes = s_.BytesRead() - bytes_;
    if (!log_.empty()) u.writes = (e2e::CountWrites(log_) - counts_).terminal_writes;
    Mark();
    return u;
  }

 private:
  PtySession& s_;
  std::string log_;
  size_t bytes_ = 0;
  WriteCounts counts_;
};

// No 3RDPARTY.DAT: "U" comes back to the menu.
TypeFigures MeasureType(const char* type, bool traced) {
  LordTree tree;
  const std::string log = traced ? tree.Scratch("writes") : "";
  PtyOptions options = traced ? e2e::UnderStrace(tree.Options(), log) : tree.Options();
  options.env["TERM"] = type;
  PtySession s(options);
  StepCounter counter(s, log);
  TypeFigures f;
  WaitOrFail(
      s, [&] { return MenuComplete(s); }, "menu");
  if (traced && !e2e::WatchTracedProgram(&s)) Fail("cannot find the traced program");
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "menu");
  f.first_menu = counter.Step();
  f.menu = CaptureCells(s);
  s.Send(Key::kDown);
  WaitForStep(
      s, [&] { return s.CharAt(1, 6) == kMarker; }, "marker on row 6");
  f.move = counter.Step();
  f.moved = CaptureCells(s);
  s.Type("u");
  WaitForStep(
      s, [&] { return s.ScreenContains("Directory :"); }, "directory question");
  s.Send(Key::kEnter);
  WaitForStep(
      s, [&] { return s.ScreenContains("<MORE>"); }, "<MORE>");
  counter.Mark();
  s.Send(Key::kEnter);
  WaitForStep(
      s, [&] { return !s.ScreenContains("Attempting") && MenuComplete(s, 6); }, "menu again");
  f.back = counter.Step();
  f.back_same = SameScreen(CaptureCells(s), f.moved);
  s.Send(Key::kEsc);
  s.WaitExit();
  return f;
}

// What curses writes for the same two screens on a type: the menu, then the
// marker moved.
struct CursesFigures {
  Update first, move;
};

CursesFigures CursesBaseline(const char* type, const TypeFigures& screens, bool traced) {
  ts::ScopedTempDir temp;
  SaveCells(screens.menu, temp.Path("menu"));
  SaveCells(screens.moved, temp.Path("moved"));
  const std::string log = traced ? temp.Path("writes") : "";
  PtyOptions options;
  options.argv = {CURSES_SCREEN, temp.Path("menu"), temp.Path("moved")};
  if (traced) options = e2e::UnderStrace(options, log);
  options.env["TERM"] = type;
  PtySession s(options);
  StepCounter counter(s, log);
  WaitOrFail(
      s, [&] { return MenuComplete(s); }, "menu drawn by curses");
  if (traced && !e2e::WatchTracedProgram(&s)) Fail("cannot find the traced curses program");
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "menu drawn by curses");
  CursesFigures f;
  f.first = counter.Step();
  s.Send(Key::kDown);
  WaitForStep(
      s, [&] { return s.CharAt(1, 6) == kMarker; }, "marker moved by curses");
  f.move = counter.Step();
  s.Send(Key::kEsc);
  s.WaitExit();
  return f;
}

std::string Figures(const Update& u) {
  char text[32];
  if (u.writes < 0) {
    std::snprintf(text, sizeof text, "%5zu", u.bytes);
  } else {
    std::snprintf(text, sizeof text, "%5zu/%-2d", u.bytes, u.writes);
  }
  return text;
}

void PrintTarget(const char* what, const Update& u, size_t target, int screen_writes) {
  const bool bytes_met = u.bytes <= target;
  const bool writes_met = u.writes < 0 || u.writes <= screen_writes;
  std::printf("  %-22s %6zu bytes", what, u.bytes);
  if (u.writes >= 0) std::printf(" in %2d writes", u.writes);
  std::printf("   target <= %zu bytes, %d write%s: %s\n", target, screen_writes,
              screen_writes == 1 ? "" : "s", Verdict(bytes_met && writes_met));
}

void TerminalBench() {
  const bool traced = e2e::StraceWorks();
  const TypeFigures xterm = MeasureType("xterm-256color", traced);
  bool baseline_same = false;
  const size_t full_cells = FullCellBytes(xterm.menu, &baseline_same);
  std::printf(
      "== Terminal output: bytes and write(2) calls through a pseudo-terminal, 80x25,"
      " TERM=xterm-256color\n");
  if (!traced) std::printf("  (strace cannot run here: write calls not counted)\n");
  // The first menu's writes: the "loading.." line on the caller's screen,
  // then the screen itself.
  PrintTarget("first menu", xterm.first_menu, kFirstMenuTarget, 2);
  PrintTarget("marker move (Down)", xterm.move, kMoveTarget, 1);
  PrintTarget("back to the menu", xterm.back, kRedrawTarget, 1);
  std::printf("  back to the menu shows the screen as before: %s\n",
              xterm.back_same ? "yes" : "NO");
  std::printf("  full-cell renderer  %6zu bytes  (same screen: %s)   first menu / it %.3f\n",
              full_cells, baseline_same ? "yes" : "NO",
              static_cast<double>(xterm.first_menu.bytes) / static_cast<double>(full_cells));
  // Curses draws the screens as the program shows them on xterm-256color, on
  // every type: the bright colours there are the program's own.
  std::printf("  every type: bytes/writes; curses' own for the same screens beside them\n");
  std::printf("  %-15s %-11s %-11s %-11s   %-11s %-11s\n", "TERM", "first menu", "marker move",
              "back", "curses menu", "curses move");
  bool one_write_each = traced;
  Update ansi_menu, ansi_curses;
  for (const char* type : kTerminalTypes) {
    const TypeFigures f = std::string(type) == "xterm-256color" ? xterm : MeasureType(type, traced);
    const CursesFigures c = CursesBaseline(type, xterm, traced);
    std::printf("  %-15s %-11s %-11s %-11s   %-11s %-11s\n", type, Figures(f.first_menu).c_str(),
                Figures(f.move).c_str(), Figures(f.back).c_str(), Figures(c.first).c_str(),
                Figures(c.move).c_str());
    one_write_each =
        one_write_each && f.first_menu.writes == 2 && f.move.writes == 1 && f.back.writes == 1;
    if (std::string(type) == "ansi") {
      ansi_menu = f.first_menu;
      ansi_curses = c.first;
    }
  }
  if (traced)
    std::printf("  each update in one write on every type: %s\n",
                one_write_each ? "met" : "MISSED");
  std::printf("  first menu on ansi %zu bytes, curses' own %zu   target <= curses' own: %s\n",
              ansi_menu.bytes, ansi_curses.bytes, Verdict(ansi_menu.bytes <= ansi_curses.bytes));
}

// ---- A key to the screen -------------------------------------------------

// Where `text` begins on the screen, as a column and a row; 0, 0 if nowhere.
std::pair<int, int> Find(const PtySession& s, const std::u32string& text) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column + static_cast<int>(text.size()) - 1 <= 80; ++column) {
      bool here = true;
      for (size_t i = 0; here && i < text.size(); ++i) {
        here = s.CharAt(column + static_cast<int>(i), row) == text[i];
      }
      if (here) return {column, row};
    }
  }
  return {0, 0};
}

// A menu under Down and Up: the program's marker, or dialog's highlight, which
// moves when the entry below takes the colours the first one had.
class MenuUnderKeys {
 public:
  MenuUnderKeys(PtyOptions options, bool dialog) : s_(options), dialog_(dialog) {
    WaitForStep(
        s_, [&] { return dialog_ ? s_.ScreenContains("Cancel") : MenuComplete(s_); }, "menu");
    if (!dialog_) return;
    first_ = Find(s_, U"Install");
    second_ = Find(s_, U"Uninstall");
    if (first_.first == 0 || second_.first == 0) Fail("no dialog entries:\n" + s_.ScreenText());
    chosen_ = s_.BackgroundAt(first_.first, first_.second);
    plain_ = s_.BackgroundAt(second_.first, second_.second);
  }
  PtySession& session() { return s_; }

  // The time from the key's bytes being sent to the screen the key makes.
  double Press(Key key, bool down) {
    if (!s_.WaitForKeyWait()) Fail("no key wait before a key");
    const Clock::time_point start = Clock::now();
    s_.Send(key);
    WaitOrFail(
        s_, [&] { return Moved(down); }, "moved marker");
    return Milliseconds(Clock::now() - start);
  }

 private:
  bool Moved(bool down) const {
    if (!dialog_) return s_.CharAt(1, down ? 6 : 5) == kMarker;
    const auto& now_chosen = down ? second_ : first_;
    const auto& now_plain = down ? first_ : second_;
    return s_.BackgroundAt(now_chosen.first, now_chosen.second) == chosen_ &&
           s_.BackgroundAt(now_plain.first, now_plain.second) == plain_;
  }

  PtySession s_;
  bool dialog_;
  std::pair<int, int> first_, second_;
  int chosen_ = 0, plain_ = 0;
};

// The system calls a traced program made after it read the key's bytes (the
// last read of standard input that got any),
// until it waits for the next key (a call a key wait begins with, or the end
// of the log: the wait itself is logged only once it returns).
std::vector<std::string> CallsAfterKeyRead(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t key_read = lines.size();
  for (size_t i = lines.size(); i-- > 0;) {
    const size_t result = lines[i].rfind(" = ");
    if (lines[i].rfind("read(0, ", 0) == 0 && result != std::string::npos &&
        std::atol(lines[i].c_str() + result + 3) > 0) {
      key_read = i;
      break;
    }
  }
  if (key_read == lines.size()) Fail("no key read in the trace " + log);
  std::vector<std::string> calls;
  for (size_t i = key_read + 1; i < lines.size(); ++i) {
    const std::string name = lines[i].substr(0, lines[i].find('('));
    if (name == "poll" || name == "ppoll" || name == "select" || name == "pselect6") break;
    calls.push_back(name);
  }
  return calls;
}

void KeyCalls() {
  if (!e2e::StraceWorks()) {
    std::printf("  system calls: strace cannot run here; not counted\n");
    return;
  }
  LordTree tree;
  PtyOptions options = tree.Options();
  const std::string log = tree.Scratch("calls");
  std::vector<std::string> argv = {"strace", "-qq", "-e", "signal=none", "-o", log};
  argv.insert(argv.end(), options.argv.begin(), options.argv.end());
  options.argv = argv;
  e2e::WithoutLeakCheck(&options);
  PtySession s(options);
  WaitOrFail(
      s, [&] { return MenuComplete(s); }, "menu");
  if (!e2e::WatchTracedProgram(&s)) Fail("cannot find the traced program");
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "menu");
  s.Send(Key::kDown);
  WaitForStep(
      s, [&] { return s.CharAt(1, 6) == kMarker; }, "marker on row 6");
  const std::vector<std::string> calls = CallsAfterKeyRead(log);
  std::string names;
  for (const std::string& call : calls) names += (names.empty() ? "" : ", ") + call;
  std::printf("  system calls from the key's read to the next wait: %zu (%s)   target <= %d: %s\n",
              calls.size(), names.c_str(), kKeyCallsTarget,
              Verdict(static_cast<int>(calls.size()) <= kKeyCallsTarget));
  s.Send(Key::kEsc);
  s.WaitExit();
}

// Both menus by turns, so that a noisy moment hits both.
void KeyBench(int runs) {
  const std::string dialog_path = FindInPath("dialog");
  if (dialog_path.empty()) {
    std::printf("== A key to the screen: dialog is not installed; skipped\n");
    return;
  }
  LordTree tree;
  PtyOptions dialog;
  dialog.argv = {dialog_path, "--menu",  "title", "12",        "40", "3",
                 "I",         "Install", "U",     "Uninstall", "Q",  "Quit"};
  MenuUnderKeys ours(tree.Options(), false), theirs(dialog, true);
  std::vector<double> our_times, their_times;
  for (int i = -5; i < runs; ++i) {  // the first few warm the caches
    const double a = ours.Press(Key::kDown, true);
    ours.Press(Key::kUp, false);
    const double b = theirs.Press(Key::kDown, true);
    theirs.Press(Key::kUp, false);
    if (i < 0) continue;
    our_times.push_back(a);
    their_times.push_back(b);
  }
  const double a = Median(our_times), b = Median(their_times);
  std::printf("== A key to the screen: Down at the menu until the marker has moved, median of %d\n",
              runs);
  std::printf("  quoxcfg                 %7.3f ms\n", a);
  std::printf("  dialog --menu           %7.3f ms\n", b);
  std::printf("  quoxcfg / dialog        %7.3f   target <= %.1f: %s\n", a / b, kKeyTarget,
              Verdict(a / b <= kKeyTarget));
  ours.session().Send(Key::kEsc);
  ours.session().WaitExit();
  theirs.session().Send(Key::kEsc);
  theirs.session().WaitExit();
  KeyCalls();
}

// ---- Start-up ----------------------------------------------------------------

// From fork and exec to the moment `complete` first holds on the screen.
double TimeToScreen(const PtyOptions& options,
                    const std::function<bool(const PtySession&)>& complete) {
  Clock::time_point start = Clock::now();
  PtySession s(options);
  WaitOrFail(
      s, [&] { return complete(s); }, "complete screen");
  double ms = Milliseconds(Clock::now() - start);
  s.Send(Key::kEsc);
  s.WaitExit();
  return ms;
}

// The program's first screen as it writes it, for the replay.
std::string RecordFirstScreen(const LordTree& tree) {
  PtySession s(tree.Options());
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "menu");
  std::string bytes = s.Output();
  s.Send(Key::kEsc);
  s.WaitExit();
  return bytes;
}

// The medians of the start-up runs, in ms; `linked` is 0 without a build
// with the terminfo library linked in.
struct StartupMedians {
  double ours, linked, dialog, replay;
};

void PrintStartup(int runs, const StartupMedians& m) {
  std::printf("== Start-up: exec to the complete menu on the screen, median of %d runs\n", runs);
  std::printf("  quoxcfg                 %7.2f ms   (the shared terminfo library)\n", m.ours);
  if (m.linked > 0) {
    std::printf("  terminfo linked in      %7.2f ms   (the shared library costs %.2f ms)\n",
                m.linked, m.ours - m.linked);
  }
  std::printf("  dialog --menu           %7.2f ms\n", m.dialog);
  std::printf("  replay of the menu      %7.2f ms   (exec, the modes, one write: / dialog %.3f)\n",
              m.replay, m.replay / m.dialog);
  std::printf("  quoxcfg / dialog        %7.3f   target <= %.2f: %s\n", m.ours / m.dialog,
              kStartupTarget, Verdict(m.ours / m.dialog <= kStartupTarget));
  std::printf("  quoxcfg / replay        %7.3f   target <= %.2f: %s\n", m.ours / m.replay,
              kReplayTarget, Verdict(m.ours / m.replay <= kReplayTarget));
  std::printf("  quoxcfg beyond the replay %5.2f ms\n", m.ours - m.replay);
}

void StartupBench(int runs) {
  LordTree tree;
  // The program as shipped loads the shared terminfo library; the same
  // program with the library linked in shows what that costs.
  const std::string static_program = STATIC_TINFO_PROGRAM;
  const LordTree linked_in(static_program.empty() ? e2e::QuoxcfgPath() : static_program);
  const std::string dialog_path = FindInPath("dialog");
  if (dialog_path.empty()) {
    std::printf("== Start-up: dialog is not installed; skipped\n");
    return;
  }
  // By its full path, as quoxcfg is started: no search of PATH is timed.
  PtyOptions dialog;
  dialog.argv = {dialog_path, "--menu",  "title", "12",        "40", "3",
                 "I",         "Install", "U",     "Uninstall", "Q",  "Quit"};
  auto dialog_complete = [](const PtySession& s) {
    return s.ScreenContains("Uninstall") && s.ScreenContains("Quit") && s.ScreenContains("Cancel");
  };
  auto menu_complete = [](const PtySession& s) { return MenuComplete(s); };
  ts::WriteFileBytes(tree.Scratch("screen"), RecordFirstScreen(tree));
  PtyOptions replay;
  replay.argv = {REPLAY_SCREEN, tree.Scratch("screen")};
  const std::vector<std::pair<PtyOptions, std::function<bool(const PtySession&)>>> programs = {
      {tree.Options(), menu_complete},
      {linked_in.Options(), menu_complete},
      {dialog, dialog_complete},
      {replay, menu_complete}};
  std::vector<std::vector<double>> times(programs.size());
  for (const auto& [options, complete] : programs) TimeToScreen(options, complete);  // warm up
  for (int i = 0; i < runs; ++i) {  // interleaved, so a noisy moment hits all
    for (size_t p = 0; p < programs.size(); ++p)
      times[p].push_back(TimeToScreen(programs[p].first, programs[p].second));
  }
  PrintStartup(runs, {Median(times[0]), static_program.empty() ? 0 : Median(times[1]),
                      Median(times[2]), Median(times[3])});
}

// ---- CPU over a whole install ------------------------------------------------

double Seconds(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

// CPU time the process has used so far, to the nanosecond.
double CpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds / 1e9;
}

void PrepareInstall(const LordTree& tree) {
  ts::WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                     "; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n");
  ts::WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  ts::WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  ts::WriteFileBytes(tree.Lord("Bar.txt"), testing_support::BarLines(1, 18));
}

// The install's keys; returns the exit code and the CPU used up to each of
// its screens: the menu, the directory question, the announcement question,
// the last <MORE>.
int DriveInstall(const LordTree& tree, std::vector<double>* cpu_at) {
  PtySession s(tree.Options());
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "menu");
  cpu_at->push_back(CpuSecondsOf(s.pid()));
  s.Type("i");
  WaitForStep(
      s, [&] { return s.ScreenContains("Directory : C:\\LORD\\"); }, "directory question");
  cpu_at->push_back(CpuSecondsOf(s.pid()));
  s.Send(Key::kEnter);
  WaitForStep(
      s, [&] { return s.ScreenContains("Choice [Y] :"); }, "announcement question");
  cpu_at->push_back(CpuSecondsOf(s.pid()));
  s.Send(Key::kEnter);
  WaitForStep(
      s, [&] { return s.ScreenContains("<MORE>"); }, "<MORE>");
  cpu_at->push_back(CpuSecondsOf(s.pid()));
  s.Send(Key::kEnter);
  return s.WaitExit();
}

struct InstallRun {
  int exit_code = -1;
  bool installed = false;
  double wall = 0, user = 0, sys = 0;
  long wake_ups = 0;
  std::vector<double> cpu_at;
  double Share() const { return (user + sys) / wall; }
};

InstallRun MeasureInstall() {
  LordTree tree;
  PrepareInstall(tree);
  InstallRun run;
  struct rusage before, after;
  getrusage(RUSAGE_CHILDREN, &before);
  Clock::time_point start = Clock::now();
  run.exit_code = DriveInstall(tree, &run.cpu_at);
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  getrusage(RUSAGE_CHILDREN, &after);
  run.user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  run.sys = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  run.wake_ups = after.ru_nvcsw - before.ru_nvcsw;
  run.installed =
      ts::ReadFileBytes(tree.Lord("3RDPARTY.DAT")).find("QUOX.BAT") != std::string::npos;
  return run;
}

// What exec and one write of the menu cost in this harness: the share of the
// program's CPU that is not its own.
double ReplayCpuSeconds() {
  LordTree tree;
  ts::WriteFileBytes(tree.Scratch("screen"), RecordFirstScreen(tree));
  PtyOptions replay;
  replay.argv = {REPLAY_SCREEN, tree.Scratch("screen")};
  PtySession s(replay);
  WaitForStep(
      s, [&] { return MenuComplete(s); }, "replayed menu");
  const double cpu = CpuSecondsOf(s.pid());
  s.Send(Key::kEnter);
  s.WaitExit();
  return cpu;
}

// Several installs, the one of median CPU share shown.
void CpuBench(int runs) {
  std::vector<InstallRun> installs;
  for (int i = 0; i < runs; ++i) installs.push_back(MeasureInstall());
  std::sort(installs.begin(), installs.end(),
            [](const InstallRun& a, const InstallRun& b) { return a.Share() < b.Share(); });
  const InstallRun& run = installs[installs.size() / 2];
  bool all_installed = true;
  for (const InstallRun& install : installs) {
    all_installed = all_installed && install.exit_code == 0 && install.installed;
  }
  std::printf(
      "== CPU over a whole install in a pseudo-terminal, median of %d (exit code 0, "
      "installed: %s)\n",
      runs, all_installed ? "yes" : "NO");
  std::printf("  wall %.3f s, user %.4f s, system %.4f s\n", run.wall, run.user, run.sys);
  std::printf(
      "  CPU by the screen: menu %.4f s, directory question %.4f s, announcement question "
      "%.4f s, <MORE> %.4f s\n",
      run.cpu_at[0], run.cpu_at[1], run.cpu_at[2], run.cpu_at[3]);
  std::printf("  exec and one write of the menu in this harness: %.4f s\n", ReplayCpuSeconds());
  std::printf("  wake-ups (voluntary context switches) %ld: %.2f per hundredth of the wall time\n",
              run.wake_ups, static_cast<double>(run.wake_ups) / (run.wall * 100));
  std::printf("  CPU / wall      %7.4f   (%.4f to %.4f)   target <= %.3f: %s\n", run.Share(),
              installs.front().Share(), installs.back().Share(), kCpuTarget,
              Verdict(run.Share() <= kCpuTarget));
}

// ---- Wake-ups of a pause ---------------------------------------------------

// The pause as it was: a reading of the clock after each millisecond slept.
void PollEveryMillisecond(int32_t count) {
  const int32_t start = host::ClockHundredths();
  int32_t previous = start;
  for (;;) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
    int32_t reading = host::ClockHundredths();
    if (reading > start + count || reading < previous) return;
    previous = reading;
  }
}

// Wake-ups of this thread per hundredth of a second spent in `pause`.
double WakeUpsPerHundredth(const std::function<void(int32_t)>& pause, int pauses) {
  struct rusage before, after;
  getrusage(RUSAGE_THREAD, &before);
  Clock::time_point start = Clock::now();
  for (int i = 0; i < pauses; ++i) pause(10);
  double hundredths = std::chrono::duration<double>(Clock::now() - start).count() * 100;
  getrusage(RUSAGE_THREAD, &after);
  long wake_ups = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);
  return static_cast<double>(wake_ups) / hundredths;
}

void PauseBench() {
  constexpr int kPauses = 20;  // the progress dots of a few installs
  const double ours = WakeUpsPerHundredth(host::PauseHundredths, kPauses);
  const double polling = WakeUpsPerHundredth(PollEveryMillisecond, kPauses);
  std::printf("== Pauses: %d of a tenth of a second, wake-ups per hundredth paused\n", kPauses);
  std::printf("  PauseHundredths        %6.2f\n", ours);
  std::printf("  polling every 1 ms     %6.2f   (the pause as it was)\n", polling);
  std::printf("  wake-ups / hundredth   %6.2f   target <= %.0f: %s\n", ours, kWakeUpTarget,
              Verdict(ours <= kWakeUpTarget));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--render-cells") == 0) return RenderCells(argv[2]);
  std::string which = argc > 1 && argv[1][0] != '-' ? argv[1] : "all";
  int runs = 20, keys = 300;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keys") == 0) keys = std::max(1, std::atoi(argv[i + 1]));
  }
  if (which == "terminal" || which == "all") TerminalBench();
  if (which == "keys" || which == "all") KeyBench(keys);
  if (which == "startup" || which == "all") StartupBench(runs);
  if (which == "cpu" || which == "all") CpuBench(std::max(1, runs / 4));
  if (which == "pause" || which == "all") PauseBench();
  return 0;
}
