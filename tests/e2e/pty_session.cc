/*
 * Runs a program on a pseudo-terminal with libvterm playing the terminal, so that a test can press
 * keys and look at the screen. The constructor sets up the emulator, opens the terminal and forks.
 * Output goes from ReadOnce through Feed into the emulator, and keys go through the emulator's
 * encoding to the child. Nothing is read in the background: the screen moves on only inside the
 * waits and Pump, so a test waits first and looks after. RunWithoutTerminal is a separate path
 * that uses pipes instead.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "console/terminal.h"
#include "textutil/cp437.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Everything a child needs to exec, made in the parent: between fork and exec
// a child of a threaded parent may only make async-signal-safe calls (a
// malloc there can wait forever on a lock another thread held at the fork).
class ChildLaunch {
 public:
  // Later layers win: the inherited environment, then the fixed terminal and locale, then the
  // caller's `env`, which can therefore replace even TERM.
  ChildLaunch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
      : argv_(argv) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["TERM"] = "xterm-256color";
    vars["LANG"] = "C.UTF-8";
    vars["LC_ALL"] = "C.UTF-8";
    // Many programs believe these two before they ask the terminal, so inherited values could
    // contradict the size the session sets.
    vars.erase("COLUMNS");
    vars.erase("LINES");
    for (const auto& [name, value] : env) vars[name] = value;
    for (const auto& [name, value] : vars) env_.push_back(name + "=" + value);
    // Pointers are taken only when the vector they point into is complete; growing it afterwards
    // would move the strings and leave them dangling.
    for (std::string& a : argv_) argv_pointers_.push_back(a.data());
    argv_pointers_.push_back(nullptr);
    for (std::string& e : env_) env_pointers_.push_back(e.data());
    env_pointers_.push_back(nullptr);
    // The search uses the merged PATH, so one given in `env` counts. env_ is already built, so an
    // entry that this lookup creates does not reach the child.
    program_ = FindProgram(argv_.empty() ? "" : argv_[0], vars["PATH"]);
    failure_ = "exec " + (argv_.empty() ? std::string() : argv_[0]) + " failed\n";
  }

  // Async-signal-safe: only execve, write and _exit.
  [[noreturn]] void Exec() const {
    execve(program_.c_str(), argv_pointers_.data(), env_pointers_.data());
    // Reached only when execve fails. In a session stderr is the terminal, so the message appears
    // on the emulated screen.
    ssize_t ignored = write(STDERR_FILENO, failure_.data(), failure_.size());
    (void)ignored;
    // 127 is the shell's code for a command not found. _exit leaves alone the exit handlers and
    // stdio buffers copied from the parent.
    _exit(127);
  }

 private:
  // Searches PATH in the parent, so that the child needs only a plain execve. A name with a slash
  // is taken as it is, and a relative one is resolved after the child has changed directory.
  static std::string FindProgram(const std::string& name, const std::string& path) {
    if (name.find('/') != std::string::npos) return name;
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      // An empty PATH element means the current directory: "/bin::/usr/bin" tries /bin, then ".",
      // then /usr/bin.
      std::string candidate = (end > start ? path.substr(start, end - start) : ".") + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return name;
  }

  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  // These point into argv_ and env_ of this very object, so a copy of it would still point into
  // the original's strings.
  std::vector<char*> argv_pointers_;
  std::vector<char*> env_pointers_;
  std::string program_;
  std::string failure_;
};

// Follows the shell's convention for signals: a child killed by SIGKILL (9) gives 137.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A terminal may take only part of the bytes, so the rest is offered again. Errors other than
// EINTR end the writing silently.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Gives 0 to 15 for a PC colour and otherwise a number outside that range, so that a comparison
// with a PC colour fails: -1 for the terminal's default, 100 and up for other palette entries,
// 1000 for an RGB value that matches none.
int PcColour(const VTermScreen* screen, VTermColor colour, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int idx = colour.indexed.idx;
    // The table translates the low three bits and the bright bit is carried over: index 12 gives
    // entry 4 plus 8.
    if (idx < 16) return console::kPcAnsiColour[idx & 7] + (idx & 8);
    return 100 + idx;  // not a PC colour at all
  }
  // An RGB colour: find it among the first 16 of the palette.
  for (int idx = 0; idx < 16; ++idx) {
    VTermColor entry;
    vterm_color_indexed(&entry, static_cast<uint8_t>(idx));
    // The entry is resolved through the same screen as the cell, so both sides use one palette.
    vterm_screen_convert_color_to_rgb(screen, &entry);
    if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
        entry.rgb.blue == colour.rgb.blue) {
      return console::kPcAnsiColour[idx & 7] + (idx & 8);
    }
  }
  return 1000;
}

struct KeyCode {
  Key key;
  VTermKey vterm_key;
  VTermModifier modifier;
};

// Send looks keys up here; one that is not listed produces no bytes. The Ctrl variants are the
// plain key with a modifier.
constexpr KeyCode kKeys[] = {
    {Key::kEnter, VTERM_KEY_ENTER, VTERM_MOD_NONE},
    {Key::kEsc, VTERM_KEY_ESCAPE, VTERM_MOD_NONE},
    {Key::kBackspace, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE},
    {Key::kTab, VTERM_KEY_TAB, VTERM_MOD_NONE},
    {Key::kUp, VTERM_KEY_UP, VTERM_MOD_NONE},
    {Key::kDown, VTERM_KEY_DOWN, VTERM_MOD_NONE},
    {Key::kLeft, VTERM_KEY_LEFT, VTERM_MOD_NONE},
    {Key::kRight, VTERM_KEY_RIGHT, VTERM_MOD_NONE},
    {Key::kHome, VTERM_KEY_HOME, VTERM_MOD_NONE},
    {Key::kEnd, VTERM_KEY_END, VTERM_MOD_NONE},
    {Key::kPgUp, VTERM_KEY_PAGEUP, VTERM_MOD_NONE},
    {Key::kPgDn, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
    {Key::kIns, VTERM_KEY_INS, VTERM_MOD_NONE},
    {Key::kDel, VTERM_KEY_DEL, VTERM_MOD_NONE},
    {Key::kF1, static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), VTERM_MOD_NONE},
    {Key::kF2, static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), VTERM_MOD_NONE},
    {Key::kF3, static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)), VTERM_MOD_NONE},
    {Key::kF4, static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)), VTERM_MOD_NONE},
    {Key::kF5, static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), VTERM_MOD_NONE},
    {Key::kF6, static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)), VTERM_MOD_NONE},
    {Key::kF7, static_cast<VTermKey>(VTERM_KEY_FUNCTION(7)), VTERM_MOD_NONE},
    {Key::kF8, static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)), VTERM_MOD_NONE},
    {Key::kF9, static_cast<VTermKey>(VTERM_KEY_FUNCTION(9)), VTERM_MOD_NONE},
    {Key::kF10, static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), VTERM_MOD_NONE},
    {Key::kCtrlEnd, VTERM_KEY_END, VTERM_MOD_CTRL},
    {Key::kCtrlHome, VTERM_KEY_HOME, VTERM_MOD_CTRL},
};

}  // namespace

// Callbacks for libvterm, with the PtySession as `user`. They run inside the session's own calls
// into the library, so the fields they set need no lock.
struct VTermHooks {
  // Only collects. Encoded keys and replies to the program's queries both arrive here, and whoever
  // called the emulator sends them on and clears the buffer.
  static void Output(const char* bytes, size_t size, void* user) {
    static_cast<PtySession*>(user)->keyboard_bytes_.append(bytes, size);
  }
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        session->cursor_visible_ = value->boolean;
        break;
      case VTERM_PROP_CURSORSHAPE:
        session->cursor_shape_ = value->number;
        break;
      case VTERM_PROP_CURSORBLINK:
        session->cursor_blink_ = value->boolean;
        break;
      case VTERM_PROP_ALTSCREEN:
        session->alt_screen_ = value->boolean;
        break;
      default:
        break;
    }
    return 1;
  }
};

namespace {
// The entries go by position, and the fourth is the property callback. libvterm keeps the pointer,
// so the table must outlive the sessions.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &VTermHooks::TermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

const char* QuoxcfgPath() { return QUOXCFG_BINARY; }

// Keeps the last slash. A path without one gives an empty string, as npos + 1 wraps to 0.
std::string ProgramHostDirectory() {
  std::string path = QuoxcfgPath();
  return path.substr(0, path.find_last_of('/') + 1);
}

// Keeps the options inherited from the environment and adds its own at the end, after a colon,
// where it overrides an earlier detect_leaks.
void WithoutLeakCheck(PtyOptions* options) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  options->env["ASAN_OPTIONS"] =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
}

// The arguments after the script become $0, $1 and $2, so paths need no quoting. The trap runs a
// no-op instead of ignoring the signals: the shell survives to record the modes afterwards, while
// the program starts with the default actions, which ignored signals would not give it. The
// program's exit code is passed on.
std::vector<std::string> WithSttyRecord(const std::string& program, const std::string& before_file,
                                        const std::string& after_file) {
  return {"/bin/sh",
          "-c",
          "trap : INT TERM HUP; stty -g > \"$1\"; \"$0\"; rc=$?; stty -g > \"$2\"; exit $rc",
          program,
          before_file,
          after_file};
}

PtySession::PtySession(PtyOptions options) : columns_(options.columns), rows_(options.rows) {
  if (options.argv.empty()) options.argv = {QuoxcfgPath()};
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VTermHooks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this the emulator keeps no second buffer, and the caller's screen could not come back
  // when the program leaves the alternate one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Comes after the callbacks are set, since the reset reports the starting cursor properties
  // through them.
  vterm_screen_reset(screen_, 1);

  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_row = static_cast<unsigned short>(rows_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    // With eof_ set, reads return at once and WaitUntil gives its answer without running to the
    // timeout.
    eof_ = true;
    return;
  }
  // Taken before the fork, while no program can have changed the modes; ModesAsAtStart compares
  // with this.
  tcgetattr(slave, &initial_modes_);
  const ChildLaunch launch(options.argv, options.env);
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    // Starts a new session with the slave as controlling terminal and as all three standard
    // streams. The code 126 tells a failed setup from the 127 of a failed exec.
    if (login_tty(slave) != 0) _exit(126);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The caller's screen: written before the program starts, as if an
    // earlier command had left it there.
    WriteAll(STDOUT_FILENO, options.caller_content);
    launch.Exec();
  }
  // While the parent held its own copy open, the master would never report the end after the child
  // has gone.
  close(slave);
  if (pid_ < 0) eof_ = true;
}

// On Linux the master side answers with the modes of the slave, so this works even after the
// program has exited.
struct termios PtySession::CurrentModes() const {
  struct termios modes {};
  tcgetattr(master_, &modes);
  return modes;
}

// Compares the flags and control characters one by one; line speeds are left out.
bool PtySession::ModesAsAtStart() const {
  struct termios now = CurrentModes();
  return now.c_iflag == initial_modes_.c_iflag && now.c_oflag == initial_modes_.c_oflag &&
         now.c_cflag == initial_modes_.c_cflag && now.c_lflag == initial_modes_.c_lflag &&
         std::memcmp(now.c_cc, initial_modes_.c_cc, sizeof now.c_cc) == 0;
}

PtySession::~PtySession() {
  // A reaped pid may already belong to another process. The test for > 0 matters too: after a
  // failed fork pid_ is -1, and kill(-1) signals every process it may.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void PtySession::ResizeTo(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // The emulator changes first, because the ioctl raises SIGWINCH and the program's redraw must
  // meet a screen of the new size.
  vterm_set_size(vt_, rows, columns);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::WriteToChild(const std::string& bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
}

// libvterm chooses the bytes by the modes the program has set: Up is ESC [ A, or ESC O A with
// application cursor keys.
void PtySession::Send(Key key) {
  for (const KeyCode& k : kKeys) {
    if (k.key == key) {
      vterm_keyboard_key(vt_, k.vterm_key, k.modifier);
      break;
    }
  }
  WriteToChild(keyboard_bytes_);
  keyboard_bytes_.clear();
}

void PtySession::Send(std::initializer_list<Key> keys) {
  for (Key key : keys) Send(key);
}

void PtySession::Type(const std::string& utf8_text) {
  // DecodeUtf8 moves `at` forward. The whole text is collected first and sent together.
  for (size_t at = 0; at < utf8_text.size();) {
    long cp = textutil::DecodeUtf8(utf8_text, &at);
    if (cp < 0) break;  // the tests type well-formed text
    vterm_keyboard_unichar(vt_, static_cast<uint32_t>(cp), VTERM_MOD_NONE);
  }
  WriteToChild(keyboard_bytes_);
  keyboard_bytes_.clear();
}

// Takes the plain letter: 'c' goes out as byte 3.
void PtySession::SendCtrl(char letter) {
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(letter), VTERM_MOD_CTRL);
  WriteToChild(keyboard_bytes_);
  keyboard_bytes_.clear();
}

void PtySession::SendRaw(const std::string& bytes) { WriteToChild(bytes); }

// Changes the emulated screen only: the bytes are not added to output_ and the program never sees
// them.
void PtySession::ShowAsIfWritten(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::SetModes(const struct termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

// Bytes may arrive cut in the middle of an escape sequence; the emulator keeps its state between
// calls. Replies leave at once, since a program waiting for one would write nothing more.
void PtySession::Feed(const char* data, size_t size) {
  output_.append(data, size);
  vterm_input_write(vt_, data, size);
  // Answers to the program's queries (cursor position and the like).
  if (!keyboard_bytes_.empty()) {
    WriteToChild(keyboard_bytes_);
    keyboard_bytes_.clear();
  }
}

// True only when bytes were read. False may mean a timeout, an interruption or the end, and only
// the end sets eof_.
bool PtySession::ReadOnce(int timeout_ms) {
  if (eof_) return false;
  struct pollfd fd = {master_, POLLIN, 0};
  int ready = poll(&fd, 1, timeout_ms);
  if (ready <= 0) return false;
  char buffer[65536];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    Feed(buffer, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return false;
  eof_ = true;  // EIO: every writer of the terminal has gone
  return false;
}

// Each chunk of output starts the quiet period anew, so steady output prolongs the wait.
void PtySession::WaitQuiet(std::chrono::milliseconds quiet) {
  while (ReadOnce(static_cast<int>(quiet.count()))) {
  }
}

namespace {

// Whether the process is blocked in a call that waits for input: the number
// of the system call it is in, from /proc (a process that runs shows none).
bool BlockedWaitingForInput(pid_t pid) {
  // The file begins with the call's number or with the word "running", which does not parse as a
  // number and so counts as not waiting. So does a file that cannot be opened.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  switch (number) {
    case SYS_read:
    case SYS_poll:
    case SYS_ppoll:
    case SYS_select:
    case SYS_pselect6:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool PtySession::WaitForKeyWait(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Pump();
    // A watched_pid_ that has been set takes the place of the direct child, which may be just a
    // shell around the program.
    if (BlockedWaitingForInput(watched_pid_ > 0 ? watched_pid_ : pid_)) {
      Pump();  // what it wrote before it began to wait
      return true;
    }
    if (eof_ || Clock::now() >= deadline) return false;
    // Sleeps up to a millisecond between looks instead of spinning, and wakes early for output.
    ReadOnce(1);
  }
}

void PtySession::Pump() {
  while (ReadOnce(0)) {
  }
}

bool PtySession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  Pump();
  Clock::time_point deadline = Clock::now() + timeout;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Asks once more at the end, as the last read may have completed the screen.
    if (left.count() <= 0 || eof_) return done();
    // Waits at most 100 ms at a time, so that a condition that does not depend on output is
    // checked again too.
    ReadOnce(static_cast<int>(std::min<long long>(left.count(), 100)));
  }
  return true;
}

bool PtySession::WaitForText(const std::string& utf8_text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return ScreenContains(utf8_text); }, timeout);
}

// Keeps reading while it waits, because a child blocked on a full terminal buffer would never
// exit. The code is stored, as a process can be reaped only once. At the timeout the child is
// killed and the result is -1.
int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  if (reaped_) return exit_code_;
  Clock::time_point deadline = Clock::now() + timeout;
  while (!eof_ && Clock::now() < deadline) ReadOnce(100);
  for (;;) {
    int status;
    // The terminal can close shortly before the process can be reaped, so this polls instead of
    // blocking, which keeps the deadline in force.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      exit_code_ = DecodeStatus(status);
      Pump();
      return exit_code_;
    }
    if (Clock::now() >= deadline) break;
    ReadOnce(10);
  }
  kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  exit_code_ = -1;
  return -1;
}

// Columns and rows count from 1, the emulator's from 0. An empty cell reads as a space, and
// combining characters are left out.
char32_t PtySession::CharAt(int column, int row) const {
  VTermScreenCell cell;
  VTermPos pos = {row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// Blank cells become spaces, so the row keeps its full width and trailing spaces. Positions in the
// result are bytes, not columns, once a character beyond ASCII precedes them.
std::string PtySession::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell;
    VTermPos pos = {row - 1, column - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    if (cell.chars[0] == 0) {
      text.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      textutil::AppendUtf8(cell.chars[i], &text);
    }
    // A wide character fills two cells, and the second holds no text of its own.
    if (cell.width == 2) ++column;
  }
  return text;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += RowText(row) + "\n";
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool PtySession::ScreenContains(const std::string& utf8_text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(utf8_text) != std::string::npos) return true;
  }
  return false;
}

int PtySession::ForegroundAt(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PcColour(screen_, cell.fg, false);
}

// A cell left at the default background gives -1, not 0; black counts only when the program has
// set it.
int PtySession::BackgroundAt(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PcColour(screen_, cell.bg, true);
}

bool PtySession::BlinkAt(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.blink;
}

bool PtySession::BoldAt(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.bold;
}

int PtySession::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

PlainRun RunWithoutTerminal(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {-1, "", "pipe failed"};
  // Made before the fork, for the same reason as in the session's constructor.
  const ChildLaunch launch(argv, env);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    setsid();  // no controlling terminal either
    launch.Exec();
  }
  // The parent's write ends must go, or its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  PlainRun run{-1, "", ""};
  // Both pipes are watched together: reading one to its end first could block for ever with the
  // child stuck on the other, full one.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, 10000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe closed with nothing left in it may report only POLLHUP; the read then returns 0 and
      // ends that stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe stays in the array without waking
        // it.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // Closes what is still open when the loop stopped after ten seconds of silence.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status;
  waitpid(pid, &status, 0);
  run.exit_code = DecodeStatus(status);
  return run;
}

}  // namespace e2e
