// What curses itself writes for the program's screens, as the baseline of
// the terminal benchmark: draws the cells of one file (a character, its
// foreground and its background, PC colour numbers, a cell a line, as
// pty_bench saves them) in their colours, and on each key the next file's.
//
// Usage: curses_screen CELLS_FILE...
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <fstream>
#include <vector>

namespace {

constexpr int kColumns = 80, kRows = 25;
// PC colour numbers against ANSI's (the map is its own inverse).
constexpr short kPcAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cell {
  wchar_t ch;
  int fg, bg;
};

std::vector<Cell> ReadCells(const char* path) {
  std::ifstream in(path);
  std::vector<Cell> cells;
  unsigned long ch;
  int fg, bg;
  while (in >> ch >> fg >> bg) cells.push_back({static_cast<wchar_t>(ch), fg, bg});
  return cells;
}

// A pair for each foreground on each background, made when first used.
short PairFor(int fg, int bg, bool bright, bool* ready) {
  const int foregrounds = bright ? 16 : 8;
  const short pair = static_cast<short>(1 + bg * foregrounds + (bright ? fg : fg & 7));
  if (!ready[pair]) {
    ready[pair] = true;
    const short ansi_fg = static_cast<short>(kPcAnsi[fg & 7] + (bright && (fg & 8) ? 8 : 0));
    init_pair(pair, ansi_fg, kPcAnsi[bg & 7]);
  }
  return pair;
}

void Draw(const std::vector<Cell>& cells, bool bright, bool* ready) {
  for (int i = 0; i < kColumns * kRows && i < static_cast<int>(cells.size()); ++i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    const int fg = c.fg < 0 ? 7 : c.fg, bg = c.bg < 0 ? 0 : c.bg;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (has_colors()) {
      pair = PairFor(fg, bg, bright, ready);
      if ((fg & 8) && !bright) attrs |= A_BOLD;
    } else {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
    }
    wchar_t text[2] = {c.ch == 0 ? L' ' : c.ch, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    // The no-advance form: the bottom-right cell must not scroll anything.
    mvwadd_wchnstr(stdscr, i / kColumns, i % kColumns, &cell, 1);
  }
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  initscr();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  curs_set(0);
  bool bright = false;
  if (has_colors()) {
    start_color();
    bright = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  }
  static bool ready[1 + 16 * 8 + 1] = {};
  for (int i = 1; i < argc; ++i) {
    Draw(ReadCells(argv[i]), bright, ready);
    getch();
  }
  endwin();
  return 0;
}
