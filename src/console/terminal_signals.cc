#include "console/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "runtime/exit_codes.h"

namespace console::terminal_signals {
namespace {

// --- Shared with the handlers: only these and async-signal-safe calls.
int g_wake_pipe[2] = {-1, -1};
volatile sig_atomic_t g_resize_pending = 0;
volatile sig_atomic_t g_resume_pending = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_waiting_for_key = 0;
volatile sig_atomic_t g_writing = 0;
volatile sig_atomic_t g_stop_asked = 0;
volatile sig_atomic_t g_screen_taken = 0;
struct termios g_caller_modes;
volatile sig_atomic_t g_caller_modes_saved = 0;
struct termios g_program_modes;
volatile sig_atomic_t g_program_modes_saved = 0;
char g_leave[512];
volatile sig_atomic_t g_leave_length = 0;

void Wake() {
  if (g_wake_pipe[1] < 0) return;
  char c = 0;
  ssize_t n = write(g_wake_pipe[1], &c, 1);
  (void)n;  // a full pipe already wakes the reader
}

// The caller's screen and modes, from a handler.
void GiveBack() {
  if (g_screen_taken) WriteToTerminal({g_leave, static_cast<size_t>(g_leave_length)});
  if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_caller_modes);
}

// Gives the terminal back and stops as a job does, until continued. A stop
// from the terminal is discarded in a process group with no shell to continue
// it (orphaned), so the program then stops itself with SIGSTOP, which always
// stops.
void StopNow() {
  GiveBack();
  g_continued = 0;
  struct sigaction stop_action {
  }, ours{};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  sigaction(SIGTSTP, &stop_action, &ours);
  sigset_t just_stop, before;
  sigemptyset(&just_stop);
  sigaddset(&just_stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &just_stop, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!g_continued) raise(SIGSTOP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void OnBreak(int) {
  int saved = errno;
  ConsoleRequestBreak();
  Wake();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g_resize_pending = 1;
  Wake();
  errno = saved;
}

// The terminal may have been left in the shell's modes and on its screen.
void OnContinue(int) {
  int saved = errno;
  if (g_screen_taken && g_program_modes_saved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_program_modes);
  }
  g_continued = 1;
  g_resume_pending = 1;
  Wake();
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  if (g_writing) {
    g_stop_asked = 1;
  } else {
    StopNow();
  }
  errno = saved;
}

// During a key wait the reader ends the program the normal way; during a
// write the writer does, once the update is out; anywhere else (a pause, file
// work) the terminal is given back from here. File replacement goes through
// temporary files, so stopping is safe at any point.
void OnTerminate(int sig) {
  int saved = errno;
  g_terminate_signal = sig;
  if (g_waiting_for_key) {
    Wake();
  } else if (!g_writing) {
    GiveBack();
    _exit(runtime::ExitForSignal(sig));
  }
  errno = saved;
}

struct Handled {
  int signal;
  void (*handler)(int);
};
// SIGQUIT comes from the terminal's own quit key (Ctrl-\); left to its default
// it would end the program with the terminal still on the alternate screen.
constexpr Handled kHandled[] = {
    {SIGINT, OnBreak},      {SIGWINCH, OnResize},  {SIGCONT, OnContinue},  {SIGTSTP, OnStop},
    {SIGTERM, OnTerminate}, {SIGHUP, OnTerminate}, {SIGQUIT, OnTerminate},
};

}  // namespace

bool Install(std::string* problem) {
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *problem = std::string("cannot set up the key reader: ") + std::strerror(errno);
    return false;
  }
  for (const Handled& h : kHandled) {
    struct sigaction action {};
    action.sa_handler = h.handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(h.signal, &action, nullptr);
  }
  return true;
}

void Remove() {
  for (const Handled& h : kHandled) signal(h.signal, SIG_DFL);
  close(g_wake_pipe[0]);
  close(g_wake_pipe[1]);
  g_wake_pipe[0] = g_wake_pipe[1] = -1;
  g_screen_taken = 0;
  g_program_modes_saved = 0;
}

int WakeDescriptor() { return g_wake_pipe[0]; }

void DrainWakeUps() {
  char buffer[64];
  while (read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void SetCallerModes(const struct termios& modes) {
  g_caller_modes = modes;
  g_caller_modes_saved = 1;
}

void SetProgramModes(const struct termios& modes) {
  g_program_modes_saved = 0;
  g_program_modes = modes;
  g_program_modes_saved = 1;
}

void ScreenTaken(std::string_view leave) {
  g_screen_taken = 0;
  const size_t n = leave.size() < sizeof g_leave ? leave.size() : sizeof g_leave;
  std::memcpy(g_leave, leave.data(), n);
  g_leave_length = static_cast<sig_atomic_t>(n);
  g_screen_taken = 1;
}

void GiveBackModes() {
  g_screen_taken = 0;
  g_program_modes_saved = 0;
  if (g_caller_modes_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_caller_modes);
}

bool TakeResize() {
  if (!g_resize_pending) return false;
  g_resize_pending = 0;
  return true;
}

bool TakeResume() {
  if (!g_resume_pending) return false;
  g_resume_pending = 0;
  return true;
}

bool ResizeOrResumePending() { return g_resize_pending || g_resume_pending; }

int TerminateSignal() { return g_terminate_signal; }

void SetWaitingForKey(bool waiting) { g_waiting_for_key = waiting ? 1 : 0; }

bool BeginWrite() {
  g_writing = 1;
  if (!g_resume_pending) return true;
  g_writing = 0;
  return false;
}

void EndWrite() {
  g_writing = 0;
  if (g_stop_asked) {
    g_stop_asked = 0;
    StopNow();
  }
  if (g_terminate_signal && !g_waiting_for_key) {
    GiveBack();
    _exit(runtime::ExitForSignal(g_terminate_signal));
  }
}

void WriteToTerminal(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace console::terminal_signals
