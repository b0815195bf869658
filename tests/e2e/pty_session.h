// End-to-end harness: runs a program in a pseudo-terminal and reads what it
// shows through a terminal emulator (libvterm) of the same size, so tests see
// the characters, colours and cursor a person would see.
//
// Keys go through the emulator too (vterm_keyboard_*), so arrows, Home, F1
// and the rest arrive exactly as an xterm would send them in the modes the
// program has set.
#ifndef QUOXCFG_TESTS_E2E_PTY_SESSION_H_
#define QUOXCFG_TESTS_E2E_PTY_SESSION_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// The built quoxcfg binary, and the host directory it is in.
const char* QuoxcfgPath();
std::string ProgramHostDirectory();

enum class Key {
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kCtrlEnd,
  kCtrlHome,
};

struct PtyOptions {
  std::vector<std::string> argv;           // default: just QuoxcfgPath()
  std::string cwd;                         // default: the test's working directory
  std::map<std::string, std::string> env;  // added to (or replacing in) the environment
  int columns = 80;
  int rows = 25;
  // Printed on the terminal before the program starts: what the caller had
  // on the screen, so that restoring it can be checked.
  std::string caller_content;
};

// For a program run under ptrace (strace): LeakSanitizer cannot work there,
// and in a sanitizer build it would turn every exit code into its own.
void WithoutLeakCheck(PtyOptions* options);

// A shell command line that records `stty -g` in before_file and after_file
// around a run of `program` and exits with the program's exit code.
std::vector<std::string> WithSttyRecord(const std::string& program, const std::string& before_file,
                                        const std::string& after_file);

class PtySession {
 public:
  explicit PtySession(PtyOptions options = {});
  ~PtySession();  // kills the child if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  // The process whose key waits WaitForKeyWait looks for, when the session's
  // own child only starts it (strace, a shell): by default the child itself.
  void WatchProcess(pid_t pid) { watched_pid_ = pid; }

  // Changes the terminal's size, as a person dragging the window would; the
  // program gets SIGWINCH.
  void ResizeTo(int columns, int rows);

  // Input.
  void Send(Key key);
  void Send(std::initializer_list<Key> keys);
  void Type(const std::string& utf8_text);  // each character as typed
  void SendCtrl(char letter);               // Ctrl-C is SendCtrl('c')
  void SendRaw(const std::string& bytes);
  // Puts bytes on the screen as if another program on the same terminal
  // (the shell, while the program is stopped) had written them.
  void ShowAsIfWritten(const std::string& bytes);
  // Sets the terminal's modes, as another program on it would.
  void SetModes(const struct termios& modes);

  // Reads output until `done` holds, the child's output ends, or the timeout
  // passes (a safety net only). Returns whether `done` held.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForText(const std::string& utf8_text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until the program has written nothing for `quiet` (or has ended):
  // for benchmarks only, never for a verdict.
  void WaitQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
  // Reads until the program sits waiting for a key (blocked in poll, select
  // or read) with nothing it wrote left unread: after the screen a step
  // leaves has come, this is the whole of what the step wrote, however long
  // the program took. Returns false if that did not happen in time.
  bool WaitForKeyWait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever is ready now, without waiting for more.
  void Pump();
  // Reads until the child has ended; returns its exit code, or 128 + signal.
  // -1 if it did not end within the timeout (it is then killed).
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The screen. Rows and columns are 1-based.
  std::string RowText(int row) const;  // UTF-8, trailing blanks kept
  std::string ScreenText() const;      // all rows, each ended by '\n'
  bool ScreenContains(const std::string& utf8_text) const;
  char32_t CharAt(int column, int row) const;
  // PC colour numbers: foreground 0-15, background 0-7 (bright backgrounds
  // read as 8-15). -1 for the terminal's default colour.
  int ForegroundAt(int column, int row) const;
  int BackgroundAt(int column, int row) const;
  bool BlinkAt(int column, int row) const;
  bool BoldAt(int column, int row) const;
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }
  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar.
  int CursorShape() const { return cursor_shape_; }
  bool CursorBlink() const { return cursor_blink_; }
  bool AltScreen() const { return alt_screen_; }

  // Whether the terminal's modes (termios) are now what they were when the
  // session began; works after the program has ended too.
  bool ModesAsAtStart() const;
  struct termios CurrentModes() const;

  // Everything read from the terminal so far, and its size.
  const std::string& Output() const { return output_; }
  size_t BytesRead() const { return output_.size(); }
  // Forgets the output counted so far (for measuring one step).
  void ResetByteCount() { output_.clear(); }

 private:
  friend struct VTermHooks;
  void Feed(const char* data, size_t size);
  bool ReadOnce(int timeout_ms);
  void WriteToChild(const std::string& bytes);

  pid_t pid_ = -1;
  pid_t watched_pid_ = -1;
  int master_ = -1;
  struct termios initial_modes_ {};
  bool eof_ = false;
  int exit_code_ = -1;
  bool reaped_ = false;
  int columns_, rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::string keyboard_bytes_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blink_ = true;
  bool alt_screen_ = false;
};

// Runs a program with standard input from /dev/null and its output on pipes.
struct PlainRun {
  int exit_code;
  std::string out;
  std::string err;
};
PlainRun RunWithoutTerminal(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env = {});

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_PTY_SESSION_H_
