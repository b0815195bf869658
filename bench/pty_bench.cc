// The program in a pseudo-terminal beside the alternatives an operator knows:
//
//   terminal   bytes written for the first menu, one marker move and a return
//              to the menu, against a renderer that writes every cell with
//              its colour (the same screen, measured the same way);
//   startup    exec to the complete menu, median of N runs, against
//              `dialog --menu` with three entries;
//   cpu        a whole install driven by keys: the child's user + system CPU
//              time against the wall time.
//
// Usage: pty_bench [terminal|startup|cpu|all] [--runs N]
//        pty_bench --render-cells FILE   (the baseline renderer itself)
// Figures go to standard output. Nothing here fails on a time: the exit code
// is 0 unless a run could not be driven at all.
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "lord_samples.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "textutil/cp437.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Key;
using e2e::PtyOptions;
using e2e::PtySession;
namespace ts = testing_support;

constexpr char32_t kMarker = U'\u221A';
constexpr size_t kMoveTarget = 64, kRedrawTarget = 64, kFirstMenuTarget = 5 * 1024;
constexpr double kStartupTarget = 1.0, kCpuTarget = 0.05;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pty_bench: %s\n", what.c_str());
  std::exit(1);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// A drive C: with a LORD tree and a copy of the program in its module
// directory, as operators lay it out.
class LordTree {
 public:
  LordTree() {
    ts::MakeDirs(Lord(""));
    ts::MakeDirs(Module(""));
    ts::WriteFileBytes(Module("quoxcfg"), ts::ReadFileBytes(e2e::QuoxcfgPath()));
    ::chmod(Module("quoxcfg").c_str(), 0755);
    ts::WriteFileBytes(Lord("LORD.EXE"), "MZ");
  }
  std::string Lord(const std::string& name) const { return temp_.Path("C/LORD/" + name); }
  std::string Module(const std::string& name) const { return temp_.Path("C/DOORS/QUOX/" + name); }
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

// Escapes shown as \e, other control bytes as \xNN: for looking at a step's output.
std::string Printable(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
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

// ---- Terminal output -------------------------------------------------------

void TerminalBench(const char* self) {
  LordTree tree;  // no 3RDPARTY.DAT: "U" comes back to the menu
  PtySession s(tree.Options());
  WaitOrFail(
      s, [&] { return MenuComplete(s); }, "menu");
  s.WaitQuiet();
  const size_t first_menu = s.BytesRead();
  const std::vector<Cell> menu = CaptureCells(s);

  s.ResetByteCount();
  s.Send(Key::kDown);
  WaitOrFail(
      s, [&] { return s.CharAt(1, 6) == kMarker; }, "marker on row 6");
  s.WaitQuiet();
  const size_t move = s.BytesRead();
  const std::vector<Cell> moved = CaptureCells(s);

  s.Type("u");
  WaitOrFail(
      s, [&] { return s.ScreenContains("Directory :"); }, "directory question");
  s.Send(Key::kEnter);
  WaitOrFail(
      s, [&] { return s.ScreenContains("<MORE>"); }, "<MORE>");
  s.WaitQuiet();
  s.ResetByteCount();
  s.Send(Key::kEnter);
  WaitOrFail(
      s, [&] { return !s.ScreenContains("Attempting") && MenuComplete(s, 6); }, "menu again");
  s.WaitQuiet();
  const size_t redraw = s.BytesRead();
  if (std::getenv("QUOX_BENCH_DUMP"))
    std::fprintf(stderr, "redraw bytes: %s\n", Printable(s.Output()).c_str());
  const bool redraw_same = SameScreen(CaptureCells(s), moved);
  s.Send(Key::kEsc);
  s.WaitExit();

  // The baseline: the first menu's cells, every one written with its colour.
  ts::ScopedTempDir temp;
  SaveCells(menu, temp.Path("cells"));
  PtyOptions options;
  options.argv = {self, "--render-cells", temp.Path("cells")};
  PtySession baseline(options);
  WaitOrFail(
      baseline, [&] { return baseline.RowText(9).find("\\.") != std::string::npos; },
      "baseline frame");
  baseline.WaitQuiet();
  const size_t full_cells = baseline.BytesRead();
  const bool baseline_same = SameScreen(CaptureCells(baseline), menu);

  std::printf("== Terminal output: bytes through a pseudo-terminal, 80x25, TERM=xterm-256color\n");
  std::printf("  first menu          %6zu bytes  target <= %zu: %s\n", first_menu, kFirstMenuTarget,
              Verdict(first_menu <= kFirstMenuTarget));
  std::printf("  full-cell renderer  %6zu bytes  (same screen: %s)   ratio %.3f\n", full_cells,
              baseline_same ? "yes" : "NO",
              static_cast<double>(first_menu) / static_cast<double>(full_cells));
  std::printf("  marker move (Down)  %6zu bytes  target <= %zu: %s\n", move, kMoveTarget,
              Verdict(move <= kMoveTarget));
  std::printf("  back to the menu    %6zu bytes  target <= %zu: %s   (screen as before: %s)\n",
              redraw, kRedrawTarget, Verdict(redraw <= kRedrawTarget), redraw_same ? "yes" : "NO");
}

// ---- Start-up ----------------------------------------------------------------

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

void StartupBench(int runs) {
  LordTree tree;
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
  std::vector<double> ours, theirs;
  TimeToScreen(tree.Options(),
               [](const PtySession& s) { return MenuComplete(s); });  // warm the caches
  TimeToScreen(dialog, dialog_complete);
  for (int i = 0; i < runs; ++i) {  // interleaved, so a noisy moment hits both
    ours.push_back(
        TimeToScreen(tree.Options(), [](const PtySession& s) { return MenuComplete(s); }));
    theirs.push_back(TimeToScreen(dialog, dialog_complete));
  }
  double a = Median(ours), b = Median(theirs);
  std::printf("== Start-up: exec to the complete menu on the screen, median of %d runs\n", runs);
  std::printf("  quoxcfg         %7.2f ms\n", a);
  std::printf("  dialog --menu   %7.2f ms\n", b);
  std::printf("  ratio           %7.3f   target <= %.1f: %s\n", a / b, kStartupTarget,
              Verdict(a / b <= kStartupTarget));
}

// ---- CPU over a whole install ------------------------------------------------

double Seconds(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

void CpuBench() {
  LordTree tree;
  ts::WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                     "; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n");
  ts::WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  ts::WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  ts::WriteFileBytes(tree.Lord("Bar.txt"), testing_support::BarLines(1, 18));

  struct rusage before, after;
  getrusage(RUSAGE_CHILDREN, &before);
  Clock::time_point start = Clock::now();
  int exit_code;
  {
    PtySession s(tree.Options());
    WaitOrFail(
        s, [&] { return MenuComplete(s); }, "menu");
    s.Type("i");
    WaitOrFail(
        s, [&] { return s.ScreenContains("Directory : C:\\LORD\\"); }, "directory question");
    s.Send(Key::kEnter);
    WaitOrFail(
        s, [&] { return s.ScreenContains("Choice [Y] :"); }, "announcement question");
    s.Send(Key::kEnter);
    WaitOrFail(
        s, [&] { return s.ScreenContains("<MORE>"); }, "<MORE>");
    s.Send(Key::kEnter);
    exit_code = s.WaitExit();
  }
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  getrusage(RUSAGE_CHILDREN, &after);
  double user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  double sys = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  bool installed =
      ts::ReadFileBytes(tree.Lord("3RDPARTY.DAT")).find("QUOX.BAT") != std::string::npos;
  std::printf("== CPU over a whole install in a pseudo-terminal (exit code %d, installed: %s)\n",
              exit_code, installed ? "yes" : "NO");
  std::printf("  wall %.3f s, user %.4f s, system %.4f s\n", wall, user, sys);
  std::printf("  CPU / wall      %7.4f   target < %.2f: %s\n", (user + sys) / wall, kCpuTarget,
              Verdict((user + sys) / wall < kCpuTarget));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--render-cells") == 0) return RenderCells(argv[2]);
  std::string which = argc > 1 && argv[1][0] != '-' ? argv[1] : "all";
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) Fail("cannot find this program's own path");
  self[n] = '\0';
  if (which == "terminal" || which == "all") TerminalBench(self);
  if (which == "startup" || which == "all") StartupBench(runs);
  if (which == "cpu" || which == "all") CpuBench();
  return 0;
}
