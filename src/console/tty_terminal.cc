#include "console/tty_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/console.h"
#include "console/last_screen.h"
#include "console/terminal_signals.h"
#include "console/terminfo.h"
#include "runtime/exit_codes.h"
#include "textutil/cp437.h"

namespace console {
namespace {

namespace signals = terminal_signals;

constexpr int kEscapeDelayMs = 25;
// After this many "readable but nothing to read" wake-ups in a row, standard
// input is taken to be gone for good (a hang-up without SIGHUP).
constexpr int kDeadInputLimit = 100;

bool TerminalSize(int* columns, int* rows) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

// The caller's modes as the program reads keys: a key at a time without
// echo; Ctrl-S, Ctrl-Q and Ctrl-V are keys like any other, as on the PC
// (flow control would freeze the screen and the literal-next key swallow the
// key after it); Ctrl-C, Ctrl-Z and Ctrl-\ stay signals. A line feed written
// only moves down, as the type's strings mean it.
struct termios ProgramModes(const struct termios& caller) {
  struct termios modes = caller;
  modes.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~(ONLCR | OCRNL | ONOCR | ONLRET);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Signals that must not give the terminal back in the middle of the end's
// own writes.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

[[noreturn]] void EndForSignal(int sig) {
  runtime::EndProgram(runtime::ExitForSignal(sig), runtime::EndStyle::kRestoreCaller);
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

TtyTerminal::~TtyTerminal() {
  if (started_ && !shut_down_) {
    static const uint8_t kBlank[kScreenBytes] = {};
    Shutdown(runtime::EndStyle::kRestoreCaller, ScreenView{kBlank, 1, 1, CursorStyle::kUnderline});
  }
}

bool TtyTerminal::Start(std::string* problem) {
  if (started_) return true;
  if (!LoadTerminalType(STDOUT_FILENO, &type_, problem)) return false;
  have_caller_modes_ = tcgetattr(STDIN_FILENO, &caller_modes_) == 0;
  if (have_caller_modes_) signals::SetCallerModes(caller_modes_);
  if (!signals::Install(problem)) return false;
  glyphs_ = std::make_unique<GlyphTable>();
  renderer_ = std::make_unique<ScreenRenderer>(type_, *glyphs_);
  decoder_ = KeyDecoder(std::move(type_.keys));  // the decoder is all that needs them
  TerminalSize(&columns_, &rows_);
  update_.reserve(8192);
  started_ = true;
  return true;
}

// Line by line, as a terminal's standard output is buffered: a line reaches
// the caller's screen in one write, and what is left of a line goes out with
// the first update of the program's own screen (or the end).
void TtyTerminal::WriteOnCallersScreen(std::string_view characters) {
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
  signals::WriteToTerminal(callers_text_);
  callers_text_.clear();
}

// What gives the terminal back: plain attributes, the cursor shown (in the
// terminal's own shape, DECSCUSR 0, with `reset_shape`), the keypad local,
// the caller's screen (or, on a type without an alternate screen, the cursor
// on the last row, for the shell).
std::string TtyTerminal::LeaveSequence(bool reset_shape) const {
  std::string leave = type_.plain + type_.cursor_on + type_.keypad_off;
  leave += !type_.alternate_off.empty() ? type_.alternate_off
                                        : terminfo::Expand(type_.go_to, rows_ - 1, 0);
  if (reset_shape) leave += terminfo::Expand(type_.cursor_shape, 0);
  return leave;
}

// The first update: the program's modes, the alternate screen, the keypad
// in transmit mode (its keys then send what the type's entry says; they are
// decoded here).
void TtyTerminal::TakeScreen(std::string* update) {
  entered_ = true;
  if (have_caller_modes_) {
    const struct termios program = ProgramModes(caller_modes_);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &program) == 0) signals::SetProgramModes(program);
  }
  signals::ScreenTaken(LeaveSequence(true));
  *update += type_.alternate_on + type_.keypad_on;
  renderer_->Forget();
  signals::TakeResume();  // a stop before the screen was taken left nothing to take back
}

// Follows a resize and, after a stop, takes the screen back from whoever
// used it meanwhile (the modes came back in the handler of SIGCONT).
void TtyTerminal::CatchUp(std::string* update) {
  if (signals::TakeResize()) {
    TerminalSize(&columns_, &rows_);
    renderer_->Forget();
    notice_shown_ = false;
  }
  if (signals::TakeResume()) {
    *update += type_.alternate_on + type_.keypad_on;
    renderer_->Forget();
    notice_shown_ = false;
  }
}

// A window smaller than the PC's screen would cut rows and columns off
// without a word, and a prompt with them: it says so instead, centred,
// until it is large enough again.
bool TtyTerminal::SizeNotice(std::string* update) {
  if (columns_ >= kColumns && rows_ >= kRows) {
    if (notice_shown_) renderer_->Forget();
    notice_shown_ = false;
    return false;
  }
  if (notice_shown_) return true;
  notice_shown_ = true;
  renderer_->Forget();
  static constexpr std::string_view kNotice = "Make the window at least 80x25";
  const std::string_view shown = kNotice.substr(0, std::min<size_t>(kNotice.size(), columns_));
  const int column = (columns_ - static_cast<int>(shown.size())) / 2;
  *update += type_.plain + type_.cursor_off + type_.erase_all;
  *update += terminfo::Expand(type_.go_to, rows_ / 2, column);
  update->append(shown);
  return true;
}

// Each update reaches the terminal in one write: what was left of a line on
// the caller's screen, then the program's own screen. One made before a stop
// that was continued meanwhile is made again, for the screen taken back.
void TtyTerminal::Present(const ScreenView& view) {
  if (!started_ || shut_down_) return;
  for (;;) {
    update_ = callers_text_;
    if (!entered_) TakeScreen(&update_);
    CatchUp(&update_);
    if (!SizeNotice(&update_)) renderer_->Update(view, &update_);
    if (bell_pending_) update_ += type_.beep;
    if (update_.empty()) return;
    if (signals::BeginWrite()) break;
  }
  bell_pending_ = false;
  callers_text_.clear();
  signals::WriteToTerminal(update_);
  signals::EndWrite();
}

void TtyTerminal::Invalidate() {
  if (renderer_) renderer_->Forget();
  notice_shown_ = false;
}

KeyEvent TtyTerminal::ReadKey() {
  int dead_input = 0;
  bool timed_out = false;
  for (;;) {
    if (int sig = signals::TerminateSignal()) EndForSignal(sig);
    if (ConsoleBreakRequested()) return {KeyEvent::kBreak, 0};
    if (signals::ResizeOrResumePending()) return {KeyEvent::kResize, 0};
    KeyEvent key;
    KeyDecoder::Result decoded = decoder_.Next(timed_out, &key);
    timed_out = false;
    if (decoded == KeyDecoder::kKey) return key;
    // Nothing decided yet: sleep until a byte or a signal arrives, or, with
    // the start of a sequence waiting, for the escape delay at most.
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeDescriptor(), POLLIN, 0}};
    int wait_ms = decoded == KeyDecoder::kNeedMore ? kEscapeDelayMs : -1;
    signals::SetWaitingForKey(true);
    int ready = 0;
    if (!signals::TerminateSignal() && !ConsoleBreakRequested() &&
        !signals::ResizeOrResumePending()) {
      ready = poll(fds, 2, wait_ms);
    }
    signals::SetWaitingForKey(false);
    if (ready > 0 && (fds[1].revents & POLLIN)) signals::DrainWakeUps();
    if (ready == 0 && wait_ms >= 0) timed_out = true;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char bytes[512];
      ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) {
        dead_input = 0;
        decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ++dead_input;
      }
    }
    bool input_gone = ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (input_gone || dead_input > kDeadInputLimit) EndForSignal(SIGHUP);
  }
}

void TtyTerminal::DiscardTypeAhead() {
  if (!started_ || shut_down_) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.Clear();
}

// With the next update, so that it stays one write.
void TtyTerminal::Bell() { bell_pending_ = started_ && !shut_down_; }

// In one write: the terminal's own attributes, cursor and keypad, the
// caller's screen, and the last screen where it stays visible. The caller's
// modes after it, once it is out.
void TtyTerminal::Shutdown(runtime::EndStyle style, const ScreenView& last) {
  if (!started_ || shut_down_) return;
  shut_down_ = true;
  EndSignalsHeld held;
  std::string out;
  out.swap(callers_text_);
  if (entered_) {
    if (bell_pending_) out += type_.beep;
    out += LeaveSequence(renderer_->ShapeSent());
    if (style == runtime::EndStyle::kLeaveVisible) out += RenderLastScreen(last, type_);
  }
  signals::WriteToTerminal(out);
  signals::GiveBackModes();
  signals::Remove();
}

}  // namespace console
