#define NCURSES_WIDECHAR 1
#include "console/ncurses_terminal.h"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these two are words used here.
#undef columns
#undef lines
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
#include "console/output_capture.h"
#include "console/sgr_filter.h"
#include "textutil/cp437.h"

namespace console {
namespace {

constexpr int kEscapeDelayMs = 25;
// After this many "readable but nothing to read" wake-ups in a row, standard
// input is taken to be gone for good (a hang-up without SIGHUP).
constexpr int kDeadInputLimit = 100;

// The terminal type's own key sequences, from terminfo: the plain keys and
// xterm's modified ones (kUP5 is Ctrl-Up: the digit is xterm's modifier
// parameter). Function keys from kf13 on mean different things on different
// terminals, so only F1 to F12 are taken; the decoder reads the modifiers of
// xterm's sequences itself.
struct NamedCapability {
  const char* name;
  PcKey key;
};
constexpr NamedCapability kKeyCapabilities[] = {
    {"kcuu1", PcKey::kUp},    {"kcud1", PcKey::kDown}, {"kcub1", PcKey::kLeft},
    {"kcuf1", PcKey::kRight}, {"khome", PcKey::kHome}, {"kend", PcKey::kEnd},
    {"kpp", PcKey::kPgUp},    {"knp", PcKey::kPgDn},   {"kich1", PcKey::kIns},
    {"kdch1", PcKey::kDel},   {"kb2", PcKey::kCentre}, {"kcbt", PcKey::kBackTab},
    {"ka1", PcKey::kHome},    {"ka3", PcKey::kPgUp},   {"kc1", PcKey::kEnd},
    {"kc3", PcKey::kPgDn},    {"kf1", PcKey::kF1},     {"kf2", PcKey::kF2},
    {"kf3", PcKey::kF3},      {"kf4", PcKey::kF4},     {"kf5", PcKey::kF5},
    {"kf6", PcKey::kF6},      {"kf7", PcKey::kF7},     {"kf8", PcKey::kF8},
    {"kf9", PcKey::kF9},      {"kf10", PcKey::kF10},   {"kf11", PcKey::kF11},
    {"kf12", PcKey::kF12},
};
constexpr NamedCapability kModifiedKeyCapabilities[] = {
    {"kUP", PcKey::kUp},    {"kDN", PcKey::kDown}, {"kLFT", PcKey::kLeft}, {"kRIT", PcKey::kRight},
    {"kHOM", PcKey::kHome}, {"kEND", PcKey::kEnd}, {"kPRV", PcKey::kPgUp}, {"kNXT", PcKey::kPgDn},
    {"kIC", PcKey::kIns},   {"kDC", PcKey::kDel},
};

// --- Signal handling. Handlers only touch these and async-signal-safe calls.
int g_wake_pipe[2] = {-1, -1};
volatile sig_atomic_t g_resize_pending = 0;
volatile sig_atomic_t g_resume_pending = 0;
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_waiting_for_key = 0;
volatile sig_atomic_t g_curses_active = 0;
struct termios g_caller_modes;
bool g_caller_modes_saved = false;
// The program's own modes, put back at once when it is continued after a
// stop, so that keys are read as the program reads them from then on.
struct termios g_program_modes;
volatile sig_atomic_t g_program_modes_saved = 0;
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
  WakeReader();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g_resize_pending = 1;
  WakeReader();
  errno = saved;
}

// A stop and a continue (SIGSTOP, or a stop of the whole job) may have left
// the terminal in the shell's modes and the screen in the shell's hands.
void OnContinue(int) {
  int saved = errno;
  if (g_program_modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_program_modes);
  g_resume_pending = 1;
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
constexpr int kHandledSignals[] = {SIGINT, SIGWINCH, SIGCONT, SIGTERM, SIGHUP, SIGQUIT};

void (*HandlerFor(int sig))(int) {
  switch (sig) {
    case SIGINT:
      return OnBreak;
    case SIGWINCH:
      return OnResize;
    case SIGCONT:
      return OnContinue;
    default:
      return OnTerminate;
  }
}

void InstallHandlers() {
  for (int sig : kHandledSignals) {
    struct sigaction action {};
    action.sa_handler = HandlerFor(sig);
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}

void RemoveHandlers() {
  for (int sig : kHandledSignals) signal(sig, SIG_DFL);
}

// Holds back SIGTERM, SIGHUP and SIGQUIT while curses writes, so that a
// restore from the handler never lands inside a half-written escape sequence;
// and Ctrl-Z (SIGTSTP), whose handler in curses writes and sets the modes
// through curses' own descriptor, which may point at an update being
// gathered.
class TerminateSignalsHeld {
 public:
  TerminateSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~TerminateSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

bool HasString(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1); }

// A capability's string as it goes to the terminal when written straight
// out rather than through curses: without its padding ("$<2>"), which only
// asks for a delay that no terminal of today needs.
std::string WithoutPadding(const char* sequence) {
  std::string out;
  for (const char* p = sequence; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void AppendLeave(const char* capability) {
  if (!HasString(capability)) return;
  const std::string sequence = WithoutPadding(capability);
  const size_t n = sequence.size();
  if (g_leave_length + n >= sizeof g_leave_sequence) return;
  std::memcpy(g_leave_sequence + g_leave_length, sequence.data(), n);
  g_leave_length += n;
}

// DECSCUSR 0: the terminal's own cursor shape, whatever it is.
const char* DefaultCursorShape() {
  const char* set_style = tigetstr("Ss");
  return HasString(set_style) ? tiparm(set_style, 0) : nullptr;
}

void BuildLeaveSequence() {
  g_leave_length = 0;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendLeave(tigetstr(cap));
  AppendLeave(DefaultCursorShape());
}

// What each byte shows as; where the locale cannot show a glyph, ASCII stays
// and the rest becomes '?'.
void BuildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    wchar_t glyph = static_cast<wchar_t>(textutil::Cp437Glyph(static_cast<uint8_t>(b)));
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
  runtime::EndProgram(128 + g_terminate_signal, runtime::EndStyle::kRestoreCaller);
}

bool IsVisibleCell(uint8_t character, uint8_t attribute) {
  bool blank = character == ' ' || character == 0 || character == 0xFF;
  return !blank || (attribute & 0x70) != 0;
}

// A blank shows only its background: the foreground and blink of a space are
// never seen on a colour terminal. Each blank is drawn in the colour of the
// character before it on its row (grey at the start of a row), so what the
// foreground of a blank holds depends only on what the row shows: a screen
// cleared in another colour and drawn again costs nothing where it looks the
// same, runs of blanks stay one colour for the terminal's erase sequences, and
// the gaps between words need no change of colour.
bool IsBlankGlyph(uint8_t character) {
  return g_glyphs[character] == L' ' || g_glyphs[character] == 0xA0;
}

void UnifyBlanks(uint8_t* cells) {
  for (int row = 0; row < kRows; ++row) {
    uint8_t foreground = 0x07;
    for (int column = 0; column < kColumns; ++column) {
      uint8_t* cell = cells + CellOffset(column + 1, row + 1);
      if (IsBlankGlyph(cell[0])) {
        cell[1] = static_cast<uint8_t>((cell[1] & 0x70) | foreground);
      } else {
        foreground = cell[1] & 0x0F;
      }
    }
  }
}

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  return HasString(s) ? WithoutPadding(s) : "";
}

std::string WithParameter(const char* name, int value) {
  const char* s = tigetstr(name);
  return HasString(s) ? WithoutPadding(tiparm(s, value)) : "";
}

std::string WithParameters(const char* name, int first, int second) {
  const char* s = tigetstr(name);
  return HasString(s) ? WithoutPadding(tiparm(s, first, second)) : "";
}

// The sequences that show an attribute as the terminal type has them: its
// colours (the bright ones as colours 8-15 or as bold), or, without colours,
// bold for the bright foregrounds and reverse video for any background.
struct AttributeWriter {
  std::string reset, bold, blink, reverse;
  std::string foreground[16], background[8];
  bool colours = false;

  static AttributeWriter ForThisTerminal(bool bright_colours) {
    AttributeWriter w;
    w.reset = Capability("sgr0");
    w.bold = Capability("bold");
    w.blink = Capability("blink");
    w.reverse = Capability("rev");
    w.colours = has_colors() && HasString(tigetstr("setaf")) && HasString(tigetstr("setab"));
    if (w.colours) {
      for (int fg = 0; fg < 16; ++fg) {
        int ansi = kPcAnsiColour[fg & 7] + ((fg & 8) && bright_colours ? 8 : 0);
        w.foreground[fg] = WithParameter("setaf", ansi);
      }
      for (int bg = 0; bg < 8; ++bg) w.background[bg] = WithParameter("setab", kPcAnsiColour[bg]);
    }
    w.bright_colours_ = bright_colours;
    return w;
  }

  std::string For(uint8_t attribute) const {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    std::string out = reset;
    if (attribute & 0x80) out += blink;
    if ((fg & 8) && (!colours || !bright_colours_)) out += bold;
    if (colours) {
      out += foreground[fg] + background[bg];
    } else if (bg != 0) {
      out += reverse;
    }
    return out;
  }

 private:
  bool bright_colours_ = false;
};

// The screen as text with the terminal's own attribute sequences, for
// printing on the normal screen when the program leaves its last screen
// visible: rows up to the last one that shows anything (or holds the
// cursor), trailing black blanks dropped, each row ended by a reset and CR LF.
std::string RenderLastScreen(const ScreenView& view, const AttributeWriter& attributes) {
  auto cell = [&](int column, int row) { return view.cells + CellOffset(column, row); };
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
        out += attributes.For(c[1]);
      }
      out += textutil::Cp437GlyphUtf8(c[0]);
    }
    out += attributes.reset + "\r\n";
  }
  return out;
}

void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Where vid_puts sends the bytes of an attribute change: the update being
// gathered.
std::string* g_update_sink = nullptr;
int AppendToSink(int c) {
  if (g_update_sink != nullptr) g_update_sink->push_back(static_cast<char>(c));
  return c;
}

TerminalKeys KeysOfThisTerminal() {
  TerminalKeys keys;
  auto add = [&](const char* capability, PcKey key, int modifiers) {
    const char* sequence = tigetstr(capability);
    // Single bytes (Backspace, a DEL for Delete) are characters, read as such.
    if (!HasString(sequence) || sequence[0] != '\x1b' || sequence[1] == '\0') return;
    keys.named.push_back({sequence, key, modifiers});
  };
  for (const NamedCapability& c : kKeyCapabilities) add(c.name, c.key, 0);
  for (const NamedCapability& c : kModifiedKeyCapabilities) {
    for (int digit = 2; digit <= 7; ++digit) {
      add((std::string(c.name) + std::to_string(digit)).c_str(), c.key, digit - 1);
    }
  }
  keys.backspace_sends_del = Capability("kbs") != "\b";
  keys.delete_sends_del = Capability("kdch1") == "\x7f";
  const char* term = std::getenv("TERM");
  std::string_view type = term != nullptr ? term : "";
  keys.shifted_function_keys_as_f13 = type.starts_with("linux") || type.starts_with("rxvt");
  return keys;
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

NcursesTerminal::~NcursesTerminal() {
  if (started_ && !shut_down_) {
    ScreenView view{shadow_, 1, 1, CursorStyle::kUnderline};
    Shutdown(runtime::EndStyle::kRestoreCaller, view);
  }
}

// Only looks at the terminal type: the screen is taken over at the first
// Present, so that what the program writes before (its "loading..") stays on
// the caller's own screen.
bool NcursesTerminal::Start(std::string* problem) {
  if (started_) return true;
  int error = 0;
  // Without cursor addressing the screen would come out as one long jumble.
  bool addressable = setupterm(nullptr, STDOUT_FILENO, &error) == OK && HasString(tigetstr("cup"));
  if (!addressable) {
    const char* term = std::getenv("TERM");
    *problem = std::string("cannot drive a terminal of type \"") + (term ? term : "") +
               "\"; set TERM to the type of this terminal (for example xterm-256color).";
    return false;
  }
  decoder_ = KeyDecoder(KeysOfThisTerminal());
  del_curterm(cur_term);
  g_caller_modes_saved = tcgetattr(STDIN_FILENO, &g_caller_modes) == 0;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *problem = std::string("cannot set up the key reader: ") + std::strerror(errno);
    return false;
  }
  // Before newterm, so that curses keeps its own handlers out of the way.
  InstallHandlers();
  started_ = true;
  return true;
}

// Line by line, as a terminal's standard output is buffered: a line reaches
// the caller's screen in one write, and what is left of a line goes out with
// the first update of the program's own screen (or the end).
void NcursesTerminal::WriteOnCallersScreen(std::string_view characters) {
  if (!started_ || entered_ || shut_down_) return;
  bool line_end = false;
  for (char c : characters) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == 7 || b == 8 || b == 10 || b == 13) {
      callers_text_ += c;
      line_end = line_end || b == 10;
    } else {
      textutil::AppendUtf8(textutil::Cp437Glyph(b), &callers_text_);
    }
  }
  if (!line_end) return;
  WriteOut(callers_text_);
  callers_text_.clear();
}

// Curses on a descriptor of its own (see output_capture.h), in the modes the
// program reads keys in. Nothing is written yet: curses keeps what it has to
// send in its buffer until the first update.
void NcursesTerminal::StartCurses() {
  entered_ = true;
  const int curses_fd = capture_.Open(STDOUT_FILENO);
  curses_out_ = curses_fd >= 0 ? fdopen(curses_fd, "w") : nullptr;
  g_screen = curses_out_ != nullptr ? newterm(nullptr, curses_out_, stdin) : nullptr;
  if (g_screen == nullptr) {
    std::fprintf(stderr, "quoxcfg: cannot start the terminal\n");
    runtime::EndProgram(1, runtime::EndStyle::kRestoreCaller);
  }
  g_curses_active = 1;
  cbreak();  // unlike raw(), keeps Ctrl-C a signal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);
  // Ctrl-S, Ctrl-Q and Ctrl-V are keys like any other, as on the PC: flow
  // control would freeze the screen and the literal-next key swallow the key
  // after it. Ctrl-C stays a signal (the break).
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR);
    modes.c_lflag &= ~IEXTEN;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
  }
  if (tcgetattr(STDIN_FILENO, &g_program_modes) == 0) g_program_modes_saved = 1;
}

// The first update: the alternate screen, the keypad, the colours.
void NcursesTerminal::TakeScreen() {
  // The keypad in transmit mode, so that its keys send what terminfo says;
  // the keys themselves are read and decoded here, not by curses.
  keypad(stdscr, TRUE);
  SetUpColours();
  BuildLeaveSequence();
  BuildGlyphs();
  paint_last_column_ = tigetflag("am") == 1 && tigetflag("xenl") != 1;
  // Curses starts from a blank screen, which the first update need not
  // draw again cell by cell.
  std::memset(shadow_, 0, sizeof shadow_);
  for (int i = 0; i < kColumns * kRows; ++i) {
    shadow_[i * 2] = ' ';
    shadow_[i * 2 + 1] = 0x07;
  }
  if (has_colours_) werase(stdscr);  // blanks in the colour bkgdset gave
  shadow_valid_ = true;
}

void NcursesTerminal::SetUpColours() {
  has_colours_ = has_colors();
  if (!has_colours_) return;
  start_color();
  bright_colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  int foregrounds = bright_colours_ ? 16 : 8;
  pair_offset_ = COLOR_PAIRS > foregrounds * 8 ? 1 : 0;
  // Blanks that curses clears with are grey on black, as on the PC.
  bkgdset(' ' | COLOR_PAIR(ReadyPair(7, 0)));
}

// With too few pairs for an offset, pair 0 (the terminal's own colours)
// stands for grey on black, the commonest attribute.
short NcursesTerminal::PairFor(int foreground, int background) const {
  if (bright_colours_) return static_cast<short>(pair_offset_ + background * 16 + foreground);
  int fg = foreground & 7;
  if (pair_offset_ == 0) fg ^= 7;
  return static_cast<short>(pair_offset_ + background * 8 + fg);
}

// Pairs are made when first used: a screen uses a handful of the 128, and
// making each one costs curses a search of the pairs it has.
short NcursesTerminal::ReadyPair(int foreground, int background) {
  short pair = PairFor(foreground, background);
  if (pair == 0 || pair_ready_[pair]) return pair;
  pair_ready_[pair] = true;
  int fg = bright_colours_ ? foreground : foreground & 7;
  int ansi_fg = kPcAnsiColour[fg & 7] + ((fg & 8) ? 8 : 0);
  init_pair(pair, static_cast<short>(ansi_fg), static_cast<short>(kPcAnsiColour[background]));
  return pair;
}

void NcursesTerminal::DrawCell(int index, uint8_t character, uint8_t attribute) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (has_colours_) {
    pair = ReadyPair(fg, bg);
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
    AppendToUpdate(WithoutPadding(tiparm(set_style, style == CursorStyle::kUnderline ? 3 : 1)));
    cursor_style_changed_ = true;
  }
}

// Follows a resize and, after a stop, puts the screen back in the program's
// hands: the terminal may have been used meanwhile. (The modes came back in
// the handler of SIGCONT.)
void NcursesTerminal::CatchUp() {
  if (g_resize_pending) {
    g_resize_pending = 0;
    int columns, rows;
    if (TerminalSize(&columns, &rows)) resize_term(rows, columns);
    Invalidate();
  }
  if (g_resume_pending) {
    g_resume_pending = 0;
    AppendToUpdate(Capability("smkx"));
    sgr_filter_.Forget();
    Invalidate();
  }
}

// A window smaller than the PC's screen would cut rows and columns off
// without a word, and a prompt with them: it says so instead, centred,
// until it is large enough again.
bool NcursesTerminal::ShowSizeNoticeIfSmall() {
  if (LINES >= kRows && COLS >= kColumns) {
    if (size_notice_shown_) {
      size_notice_shown_ = false;
      Invalidate();
    }
    return false;
  }
  size_notice_shown_ = true;
  shadow_valid_ = false;
  last_column_valid_ = false;
  static constexpr std::string_view kNotice = "Make the window at least 80x25";
  werase(stdscr);
  std::string_view shown =
      kNotice.substr(0, std::min<size_t>(kNotice.size(), static_cast<size_t>(COLS)));
  int column = (COLS - static_cast<int>(shown.size())) / 2;
  mvwaddnstr(stdscr, LINES / 2, column, shown.data(), static_cast<int>(shown.size()));
  curs_set(0);
  cursor_style_known_ = false;
  wnoutrefresh(stdscr);
  doupdate();
  return true;
}

// The last column on a type with automatic margins but without the newline
// glitch ("ansi"): such a type stands for terminals that wrap at once after
// the last column and for ones that wrap only with the next character, and
// curses, taking the first, would move the cursor from a place it is not at
// on the second. So curses keeps that column blank, and its cells are
// written here, each at a place given in full, the bottom-right one by
// inserting it before the cell to its left so that nothing scrolls.
void NcursesTerminal::PaintLastColumn(const uint8_t* shown, const ScreenView& view) {
  std::string out;
  const AttributeWriter attributes = AttributeWriter::ForThisTerminal(bright_colours_);
  std::string insert = Capability("ich1");
  if (insert.empty()) insert = WithParameter("ich", 1);
  auto put = [&](int row, int column, const uint8_t* cell) {
    out += WithParameters("cup", row, column);
    out += attributes.For(cell[1]);
    out += textutil::Cp437GlyphUtf8(cell[0]);
  };
  for (int row = 0; row < kRows; ++row) {
    const uint8_t* cell = shown + CellOffset(kColumns, row + 1);
    uint8_t* painted = last_column_ + row * 2;
    if (last_column_valid_ && painted[0] == cell[0] && painted[1] == cell[1]) continue;
    if (row == kRows - 1) {
      if (insert.empty()) continue;  // it could not be written without a scroll
      put(row, kColumns - 2, cell);
      out += WithParameters("cup", row, kColumns - 2) + insert;
      put(row, kColumns - 2, cell - 2);
    } else {
      put(row, kColumns - 1, cell);
    }
    painted[0] = cell[0];
    painted[1] = cell[1];
  }
  last_column_valid_ = true;
  if (out.empty()) return;
  // After curses' own update: the cursor goes back where curses left it,
  // and curses is told that the attributes are plain again.
  out += attributes.reset;
  out += WithParameters("cup", view.cursor_row - 1, view.cursor_column - 1);
  AppendToUpdate(out);
  g_update_sink = &update_;
  vid_puts(A_NORMAL, 0, nullptr, AppendToSink);
  g_update_sink = nullptr;
}

// What curses has written so far, then `bytes` of the terminal's own.
void NcursesTerminal::AppendToUpdate(std::string_view bytes) {
  capture_.TakeInto(&update_);
  update_.append(bytes);
}

void NcursesTerminal::DrawScreen(const ScreenView& view) {
  uint8_t shown[kScreenBytes];
  std::memcpy(shown, view.cells, kScreenBytes);
  if (has_colours_) UnifyBlanks(shown);
  uint8_t for_curses[kScreenBytes];
  std::memcpy(for_curses, shown, kScreenBytes);
  if (paint_last_column_) {
    for (int row = 0; row < kRows; ++row) {
      uint8_t* cell = for_curses + CellOffset(kColumns, row + 1);
      cell[0] = ' ';
      cell[1] = 0x07;
    }
  }
  for (int i = 0; i < kColumns * kRows; ++i) {
    uint8_t character = for_curses[i * 2];
    uint8_t attribute = for_curses[i * 2 + 1];
    if (shadow_valid_ && shadow_[i * 2] == character && shadow_[i * 2 + 1] == attribute) continue;
    DrawCell(i, character, attribute);
  }
  std::memcpy(shadow_, for_curses, kScreenBytes);
  shadow_valid_ = true;
  ShowCursorStyle(view.cursor_style);
  wmove(stdscr, view.cursor_row - 1, view.cursor_column - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (paint_last_column_) PaintLastColumn(shown, view);
}

// Each update reaches the terminal in one write: what was left of a line on
// the caller's screen, curses' output and the terminal's own sequences in
// the order they were made, less the attribute changes that change nothing.
void NcursesTerminal::Present(const ScreenView& view) {
  if (!started_ || shut_down_) return;
  TerminateSignalsHeld held;
  const bool first = !entered_;
  if (first) StartCurses();
  update_ = std::move(callers_text_);
  callers_text_.clear();
  capture_.Begin();
  if (first) TakeScreen();
  CatchUp();
  if (!ShowSizeNoticeIfSmall()) DrawScreen(view);
  capture_.EndInto(&update_);
  WriteOut(sgr_filter_.Filter(update_));
  update_.clear();
}

void NcursesTerminal::Invalidate() {
  shadow_valid_ = false;
  last_column_valid_ = false;
  cursor_style_known_ = false;
  if (entered_ && !shut_down_) clearok(curscr, TRUE);
}

KeyEvent NcursesTerminal::ReadKey() {
  int dead_input = 0;
  bool timed_out = false;
  for (;;) {
    if (g_terminate_signal) EndForSignal();
    if (ConsoleBreakRequested()) return {KeyEvent::kBreak, 0};
    if (g_resize_pending || g_resume_pending) return {KeyEvent::kResize, 0};
    KeyEvent key;
    KeyDecoder::Result decoded = decoder_.Next(timed_out, &key);
    timed_out = false;
    if (decoded == KeyDecoder::kKey) return key;
    // Nothing decided yet: sleep until a byte or a signal arrives, or, with
    // the start of a sequence waiting, for the escape delay at most.
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int wait_ms = decoded == KeyDecoder::kNeedMore ? kEscapeDelayMs : -1;
    g_waiting_for_key = 1;
    int ready = 0;
    if (!g_terminate_signal && !ConsoleBreakRequested() && !g_resize_pending && !g_resume_pending) {
      ready = poll(fds, 2, wait_ms);
    }
    g_waiting_for_key = 0;
    DrainWakePipe();
    if (ready == 0 && wait_ms >= 0) timed_out = true;
    if (fds[0].revents & POLLIN) {
      char bytes[512];
      ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) {
        dead_input = 0;
        decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ++dead_input;
      }
    }
    bool input_gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (input_gone || dead_input > kDeadInputLimit) {
      if (!g_terminate_signal) g_terminate_signal = SIGHUP;
    }
  }
}

void NcursesTerminal::DiscardTypeAhead() {
  if (!started_ || shut_down_) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.Clear();
}

void NcursesTerminal::Bell() {
  if (entered_ && !shut_down_) beep();
}

void NcursesTerminal::Shutdown(runtime::EndStyle style, const ScreenView& last) {
  if (!started_ || shut_down_) return;
  shut_down_ = true;
  TerminateSignalsHeld held;
  if (entered_) {
    if (cursor_style_changed_) {
      if (const char* shape = DefaultCursorShape()) putp(shape);
      std::fflush(stdout);
    }
    curs_set(1);
    endwin();
    g_curses_active = 0;
    std::string text;
    if (style == runtime::EndStyle::kLeaveVisible)
      text = RenderLastScreen(last, AttributeWriter::ForThisTerminal(bright_colours_));
    delscreen(g_screen);
    g_screen = nullptr;
    if (curses_out_ != nullptr) std::fclose(curses_out_);
    curses_out_ = nullptr;
    capture_.Close();
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    WriteOut(callers_text_);
  }
  std::fflush(stdout);
  g_program_modes_saved = 0;
  if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_caller_modes);
  RemoveHandlers();
  close(g_wake_pipe[0]);
  close(g_wake_pipe[1]);
  g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

}  // namespace console
