#define NCURSES_WIDECHAR 1
#include "console/ncurses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/runtime.h"

namespace console {
namespace {

// PC colour numbers (blue is 1, red is 4) against ANSI ones (red is 1).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kEscapeDelayMs = 25;
// After this many "readable but nothing to read" wake-ups in a row, standard
// input is taken to be gone for good (a hang-up without SIGHUP).
constexpr int kDeadInputLimit = 100;

struct KeyScan {
  int curses_code;
  uint8_t scan;
};

constexpr KeyScan kKeyTable[] = {
    {KEY_UP, 72},    {KEY_DOWN, 80},   {KEY_LEFT, 75},  {KEY_RIGHT, 77},  {KEY_HOME, 71},
    {KEY_END, 79},   {KEY_PPAGE, 73},  {KEY_NPAGE, 81}, {KEY_IC, 82},     {KEY_DC, 83},
    {KEY_A1, 71},    {KEY_A3, 73},     {KEY_B2, 76},    {KEY_C1, 79},     {KEY_C3, 81},
    {KEY_BTAB, 15},  {KEY_F(11), 133}, {KEY_F(12), 134}, {KEY_F(23), 135}, {KEY_F(24), 136},
    {KEY_F(35), 137}, {KEY_F(36), 138},
};

// Keys that terminfo names only as extended capabilities.
struct NamedKeyScan {
  const char* capability;
  uint8_t scan;
};
constexpr NamedKeyScan kNamedKeys[] = {
    {"kEND5", 117}, {"kHOM5", 119}, {"kLFT5", 115}, {"kRIT5", 116}, {"kPRV5", 132},
    {"kNXT5", 118}, {"kUP5", 141},  {"kDN5", 145},  {"kIC5", 146},  {"kDC5", 147},
};

// --- Signal handling. Handlers only touch these and async-signal-safe calls.
int g_wake_pipe[2] = {-1, -1};
volatile sig_atomic_t g_break_pending = 0;
volatile sig_atomic_t g_resize_pending = 0;
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_waiting_for_key = 0;
volatile sig_atomic_t g_curses_active = 0;
struct termios g_caller_modes;
bool g_caller_modes_saved = false;
// What a handler writes to leave the alternate screen when it cannot go
// through endwin: colours off, cursor normal and visible, keypad off.
char g_leave_sequence[256];
size_t g_leave_length = 0;
SCREEN* g_screen = nullptr;
wchar_t g_glyphs[256];

void WakeReader() {
  if (g_wake_pipe[1] < 0) return;
  char c = 0;
  ssize_t n = write(g_wake_pipe[1], &c, 1);
  (void)n;  // a full pipe already wakes the reader
}

void RestoreFromSignal() {
  if (g_curses_active) {
    ssize_t n = write(STDOUT_FILENO, g_leave_sequence, g_leave_length);
    (void)n;
  }
  if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_caller_modes);
}

void OnBreak(int) {
  int saved = errno;
  ConsoleRequestBreak();
  g_break_pending = 1;
  WakeReader();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g_resize_pending = 1;
  WakeReader();
  errno = saved;
}

// During a key wait the reader ends the program the normal way; anywhere
// else (output, a pause, file work) the terminal is put back from here. File
// replacement goes through temporary files, so stopping is safe at any point.
void OnTerminate(int sig) {
  int saved = errno;
  g_terminate_signal = sig;
  if (g_waiting_for_key) {
    WakeReader();
    errno = saved;
    return;
  }
  RestoreFromSignal();
  _exit(128 + sig);
}

// SIGQUIT comes from the terminal's own quit key (Ctrl-\); left to its default
// it would end the program with the terminal still on the alternate screen.
constexpr int kHandledSignals[] = {SIGINT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT};

void InstallHandlers() {
  for (int sig : kHandledSignals) {
    struct sigaction action {};
    action.sa_handler = sig == SIGINT ? OnBreak : sig == SIGWINCH ? OnResize : OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}

void RemoveHandlers() {
  for (int sig : kHandledSignals) signal(sig, SIG_DFL);
}

// Holds back SIGTERM, SIGHUP and SIGQUIT while curses writes, so that a
// restore from the handler never lands inside a half-written escape sequence.
class TerminateSignalsHeld {
 public:
  TerminateSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~TerminateSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

bool HasString(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1); }

void AppendLeave(const char* capability) {
  const char* s = tigetstr(capability);
  if (!HasString(s)) return;
  size_t n = std::strlen(s);
  if (g_leave_length + n >= sizeof g_leave_sequence) return;
  std::memcpy(g_leave_sequence + g_leave_length, s, n);
  g_leave_length += n;
}

void BuildLeaveSequence() {
  g_leave_length = 0;
  for (const char* cap : {"sgr0", "cnorm", "Se", "rmkx", "rmcup"}) AppendLeave(cap);
}

// What each byte shows as; where the locale cannot show a glyph, ASCII stays
// and the rest becomes '?'.
void BuildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    wchar_t glyph = static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(b)));
    if (wcwidth(glyph) != 1) glyph = (b >= 0x20 && b < 0x7F) ? b : L'?';
    g_glyphs[b] = glyph;
  }
}

bool TerminalSize(int* columns, int* rows) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

void DrainWakePipe() {
  char buffer[64];
  while (read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

[[noreturn]] void EndForSignal() {
  EndProgram(128 + g_terminate_signal, EndStyle::kRestoreCaller);
}

bool IsVisibleCell(uint8_t character, uint8_t attribute) {
  bool blank = character == ' ' || character == 0 || character == 0xFF;
  return !blank || (attribute & 0x70) != 0;
}

std::string SgrFor(uint8_t attribute, bool bright_colours) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0";
  if (attribute & 0x80) sgr += ";5";
  if ((fg & 8) && !bright_colours) sgr += ";1";
  int fg_code = ((fg & 8) && bright_colours ? 90 : 30) + kPcToAnsi[fg & 7];
  char colours[32];
  std::snprintf(colours, sizeof colours, ";%d;%dm", fg_code, 40 + kPcToAnsi[bg]);
  return sgr + colours;
}

// A blank shows only its background: the foreground and blink of a space are
// never seen on a colour terminal. Each blank is drawn in the colour of the
// character before it on its row (grey at the start of a row), so what the
// foreground of a blank holds depends only on what the row shows: a screen
// cleared in another colour and drawn again costs nothing where it looks the
// same, runs of blanks stay one colour for the terminal's erase sequences, and
// the gaps between words need no change of colour.
bool IsBlankGlyph(uint8_t character) { return g_glyphs[character] == L' ' || g_glyphs[character] == 0xA0; }

void UnifyBlanks(uint8_t* cells) {
  for (int row = 0; row < kRows; ++row) {
    uint8_t foreground = 0x07;
    for (int column = 0; column < kColumns; ++column) {
      uint8_t* cell = cells + (row * kColumns + column) * 2;
      if (IsBlankGlyph(cell[0])) {
        cell[1] = static_cast<uint8_t>((cell[1] & 0x70) | foreground);
      } else {
        foreground = cell[1] & 0x0F;
      }
    }
  }
}

}  // namespace

bool CheckTerminalUsable(std::string* problem) {
  if (!isatty(STDIN_FILENO)) {
    *problem = "standard input is not a terminal; run quoxcfg from an interactive terminal.";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    *problem = "standard output is not a terminal; run quoxcfg without redirecting its output.";
    return false;
  }
  int columns = 0, rows = 0;
  if (!TerminalSize(&columns, &rows)) {
    *problem = "cannot tell the size of the terminal; it must be at least 80 columns by 25 rows.";
    return false;
  }
  if (columns < kColumns || rows < kRows) {
    *problem = "the terminal is " + std::to_string(columns) + " columns by " +
               std::to_string(rows) + " rows; it must be at least 80 by 25.";
    return false;
  }
  return true;
}

std::string RenderScreenWithSgr(const ScreenView& view, bool bright_colours) {
  auto cell = [&](int column, int row) { return view.cells + ((row - 1) * kColumns + column - 1) * 2; };
  auto last_visible_column = [&](int row) {
    for (int column = kColumns; column >= 1; --column) {
      if (IsVisibleCell(cell(column, row)[0], cell(column, row)[1])) return column;
    }
    return 0;
  };
  int last_row = view.cursor_column > 1 ? view.cursor_row : view.cursor_row - 1;
  for (int row = kRows; row > last_row; --row) {
    if (last_visible_column(row) > 0) {
      last_row = row;
      break;
    }
  }
  std::string out;
  for (int row = 1; row <= last_row; ++row) {
    int attribute = -1;
    int end = last_visible_column(row);
    for (int column = 1; column <= end; ++column) {
      const uint8_t* c = cell(column, row);
      if (c[1] != attribute) {
        attribute = c[1];
        out += SgrFor(c[1], bright_colours);
      }
      out += Cp437GlyphUtf8(c[0]);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

NcursesTerminal::~NcursesTerminal() {
  if (started_ && !shut_down_) {
    ScreenView view{shadow_, 1, 1, CursorStyle::kUnderline};
    Shutdown(EndStyle::kRestoreCaller, view);
  }
}

bool NcursesTerminal::Start(std::string* problem) {
  if (started_) return true;
  g_caller_modes_saved = tcgetattr(STDIN_FILENO, &g_caller_modes) == 0;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *problem = std::string("cannot set up the key reader: ") + std::strerror(errno);
    return false;
  }
  // Before newterm, so that curses keeps its own handlers out of the way.
  InstallHandlers();
  g_screen = newterm(nullptr, stdout, stdin);
  // Without cursor addressing the screen would come out as one long jumble.
  bool addressable = g_screen != nullptr && HasString(tigetstr("cup"));
  if (!addressable) {
    if (g_screen != nullptr) {
      // Not endwin: it would move the cursor over the caller's last line.
      delscreen(g_screen);
      g_screen = nullptr;
      if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_caller_modes);
    }
    RemoveHandlers();
    close(g_wake_pipe[0]);
    close(g_wake_pipe[1]);
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
    const char* term = std::getenv("TERM");
    *problem = std::string("cannot drive a terminal of type \"") + (term ? term : "") +
               "\"; set TERM to the type of this terminal (for example xterm-256color).";
    return false;
  }
  g_curses_active = 1;
  set_escdelay(kEscapeDelayMs);
  cbreak();  // unlike raw(), keeps Ctrl-C a signal
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Ctrl-S, Ctrl-Q and Ctrl-V are keys like any other, as on the PC: flow
  // control would freeze the screen and the literal-next key swallow the key
  // after it. Ctrl-C stays a signal (the break).
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~(IXON | IXOFF);
    modes.c_lflag &= ~IEXTEN;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
  }
  SetUpColours();
  LoadExtendedKeys();
  BuildLeaveSequence();
  BuildGlyphs();
  started_ = true;
  return true;
}

void NcursesTerminal::SetUpColours() {
  has_colours_ = has_colors();
  if (!has_colours_) return;
  start_color();
  bright_colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  int foregrounds = bright_colours_ ? 16 : 8;
  pair_offset_ = COLOR_PAIRS > foregrounds * 8 ? 1 : 0;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      short pair = PairFor(fg, bg);
      if (pair == 0) continue;
      int ansi_fg = kPcToAnsi[fg & 7] + ((fg & 8) ? 8 : 0);
      init_pair(pair, static_cast<short>(ansi_fg), static_cast<short>(kPcToAnsi[bg]));
    }
  }
  // Blanks that curses clears with are grey on black, as on the PC.
  bkgdset(' ' | COLOR_PAIR(PairFor(7, 0)));
}

// With too few pairs for an offset, pair 0 (the terminal's own colours)
// stands for grey on black, the commonest attribute.
short NcursesTerminal::PairFor(int foreground, int background) const {
  if (bright_colours_) return static_cast<short>(pair_offset_ + background * 16 + foreground);
  int fg = foreground & 7;
  if (pair_offset_ == 0) fg ^= 7;
  return static_cast<short>(pair_offset_ + background * 8 + fg);
}

void NcursesTerminal::LoadExtendedKeys() {
  extended_key_count_ = 0;
  for (const NamedKeyScan& named : kNamedKeys) {
    const char* sequence = tigetstr(named.capability);
    if (!HasString(sequence)) continue;
    int code = key_defined(sequence);
    if (code <= 0 || extended_key_count_ >= static_cast<int>(std::size(extended_keys_))) continue;
    extended_keys_[extended_key_count_++] = {code, named.scan};
  }
}

void NcursesTerminal::DrawCell(int index, uint8_t character, uint8_t attribute) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (has_colours_) {
    pair = PairFor(fg, bg);
    if ((fg & 8) && !bright_colours_) attrs |= A_BOLD;
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  wchar_t text[2] = {g_glyphs[character], L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  // The no-advance form: the bottom-right cell must not scroll anything.
  mvwadd_wchnstr(stdscr, index / kColumns, index % kColumns, &cell, 1);
}

void NcursesTerminal::ShowCursorStyle(CursorStyle style) {
  if (cursor_style_known_ && style == cursor_style_) return;
  cursor_style_known_ = true;
  cursor_style_ = style;
  if (style == CursorStyle::kHidden) {
    curs_set(0);
    return;
  }
  curs_set(1);
  const char* set_style = tigetstr("Ss");
  if (HasString(set_style)) {
    // DECSCUSR: 3 blinking underline, 1 blinking block, as the PC's cursor.
    // putp goes through stdio, not through curses' own buffer.
    putp(tiparm(set_style, style == CursorStyle::kUnderline ? 3 : 1));
    std::fflush(stdout);
    cursor_style_changed_ = true;
  }
}

void NcursesTerminal::Present(const ScreenView& view) {
  if (!started_ || shut_down_) return;
  TerminateSignalsHeld held;
  uint8_t shown[kScreenBytes];
  std::memcpy(shown, view.cells, kScreenBytes);
  if (has_colours_) UnifyBlanks(shown);
  for (int i = 0; i < kColumns * kRows; ++i) {
    uint8_t character = shown[i * 2];
    uint8_t attribute = shown[i * 2 + 1];
    if (shadow_valid_ && shadow_[i * 2] == character && shadow_[i * 2 + 1] == attribute) continue;
    DrawCell(i, character, attribute);
  }
  std::memcpy(shadow_, shown, kScreenBytes);
  shadow_valid_ = true;
  ShowCursorStyle(view.cursor_style);
  wmove(stdscr, view.cursor_row - 1, view.cursor_column - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesTerminal::Invalidate() {
  shadow_valid_ = false;
  cursor_style_known_ = false;
  if (started_ && !shut_down_) clearok(curscr, TRUE);
}

bool NcursesTerminal::MapKey(int result, unsigned key, KeyEvent* event) const {
  if (result == KEY_CODE_YES) {
    int code = static_cast<int>(key);
    if (code == KEY_BACKSPACE) return *event = {KeyEvent::kChar, 8}, true;
    if (code == KEY_ENTER) return *event = {KeyEvent::kChar, 13}, true;
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
      return *event = {KeyEvent::kExtended, static_cast<uint8_t>(59 + code - KEY_F(1))}, true;
    }
    if (code >= KEY_F(13) && code <= KEY_F(22)) {  // Shift-F1..F10
      return *event = {KeyEvent::kExtended, static_cast<uint8_t>(84 + code - KEY_F(13))}, true;
    }
    if (code >= KEY_F(25) && code <= KEY_F(34)) {  // Ctrl-F1..F10
      return *event = {KeyEvent::kExtended, static_cast<uint8_t>(94 + code - KEY_F(25))}, true;
    }
    for (const KeyScan& k : kKeyTable) {
      if (k.curses_code == code) return *event = {KeyEvent::kExtended, k.scan}, true;
    }
    for (int i = 0; i < extended_key_count_; ++i) {
      if (extended_keys_[i].curses_code == code) {
        return *event = {KeyEvent::kExtended, extended_keys_[i].scan}, true;
      }
    }
    return false;
  }
  if (key == 10 || key == 13) return *event = {KeyEvent::kChar, 13}, true;
  if (key == 127) return *event = {KeyEvent::kChar, 8}, true;
  if (key == 0) return false;
  int byte = key < 0x80 ? static_cast<int>(key) : Cp437FromUnicode(static_cast<char32_t>(key));
  if (byte <= 0) return false;  // no code page 437 form
  return *event = {KeyEvent::kChar, static_cast<uint8_t>(byte)}, true;
}

KeyEvent NcursesTerminal::ReadKey() {
  int dead_input = 0;
  for (;;) {
    if (g_terminate_signal) EndForSignal();
    if (g_break_pending) {
      g_break_pending = 0;
      return {KeyEvent::kBreak, 0};
    }
    if (g_resize_pending) {
      g_resize_pending = 0;
      int columns, rows;
      if (TerminalSize(&columns, &rows)) resize_term(rows, columns);
      return {KeyEvent::kResize, 0};
    }
    wtimeout(stdscr, 0);
    wint_t key = 0;
    int result = wget_wch(stdscr, &key);
    if (result != ERR) {
      dead_input = 0;
      if (result == KEY_CODE_YES && key == KEY_RESIZE) return {KeyEvent::kResize, 0};
      KeyEvent event;
      if (MapKey(result, key, &event)) return event;
      continue;
    }
    // Nothing there: sleep until a byte or a signal arrives.
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    g_waiting_for_key = 1;
    if (!g_terminate_signal && !g_break_pending && !g_resize_pending) poll(fds, 2, -1);
    g_waiting_for_key = 0;
    DrainWakePipe();
    bool input_gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (fds[0].revents & POLLIN) ++dead_input;
    if (input_gone || dead_input > kDeadInputLimit) {
      if (!g_terminate_signal) g_terminate_signal = SIGHUP;
    }
  }
}

void NcursesTerminal::DiscardTypeAhead() {
  if (started_ && !shut_down_) flushinp();
}

void NcursesTerminal::Bell() {
  if (started_ && !shut_down_) beep();
}

void NcursesTerminal::Shutdown(EndStyle style, const ScreenView& last) {
  if (!started_ || shut_down_) return;
  shut_down_ = true;
  TerminateSignalsHeld held;
  if (cursor_style_changed_) {
    const char* reset_style = tigetstr("Se");
    if (HasString(reset_style)) putp(reset_style);
    std::fflush(stdout);
  }
  curs_set(1);
  endwin();
  g_curses_active = 0;
  delscreen(g_screen);
  g_screen = nullptr;
  if (style == EndStyle::kLeaveVisible) {
    std::string text = RenderScreenWithSgr(last, bright_colours_);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
  if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_caller_modes);
  RemoveHandlers();
  close(g_wake_pipe[0]);
  close(g_wake_pipe[1]);
  g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

}  // namespace console
