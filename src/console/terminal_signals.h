// The signals the real terminal answers while the program has it, and the
// little state their handlers share with it. Handlers only set flags, wake
// the key reader through a pipe, and make async-signal-safe calls.
//
//   SIGINT    Ctrl-Break: raises the console's break flag.
//   SIGWINCH  a resize: the screen is drawn again.
//   SIGTSTP   Ctrl-Z: the terminal is given back (caller's screen and modes),
//             the program stops; when it is continued, as after any stop:
//   SIGCONT   the program's modes at once, and the screen taken back and
//             drawn again at the next update.
//   SIGTERM, SIGHUP, SIGQUIT  the terminal given back and exit code 128 +
//             signal: through the normal end when they come during a key
//             wait, else from the handler.
//
// Nothing is ever written from a handler into the middle of an update: one
// that comes while an update is written acts once the write is done.
#ifndef QUOXCFG_CONSOLE_TERMINAL_SIGNALS_H_
#define QUOXCFG_CONSOLE_TERMINAL_SIGNALS_H_

#include <termios.h>

#include <string>
#include <string_view>

namespace console::terminal_signals {

// Opens the wake-up pipe and installs the handlers. False, with a reason in
// *problem, when the pipe cannot be made; nothing is installed then.
bool Install(std::string* problem);
// Puts the default handlers back and closes the pipe.
void Remove();

// The descriptor that becomes readable when a handler wants the key reader
// awake; Drain empties it.
int WakeDescriptor();
void DrainWakeUps();

// The modes to give back, and the program's own, put back after a stop.
void SetCallerModes(const struct termios& modes);
void SetProgramModes(const struct termios& modes);
// From here on the program has the screen, and `leave` is what gives it back
// (the attributes, cursor and keypad reset, the alternate screen left); a
// stop or an end from a handler writes it.
void ScreenTaken(std::string_view leave);
// The caller's modes, once what the program wrote is out; the screen is the
// caller's again.
void GiveBackModes();

// Whether a resize, or a continue after a stop, came since the last call.
bool TakeResize();
bool TakeResume();
bool ResizeOrResumePending();
// The terminating signal that came, or 0.
int TerminateSignal();
void SetWaitingForKey(bool waiting);

// Writes all of `bytes` to the terminal (standard output), as the handlers
// do; async-signal-safe. Gives up when the terminal is gone.
void WriteToTerminal(std::string_view bytes);

// Around the one write of an update. BeginWrite returns false when a stop and
// a continue came since the update was made (it then belongs to a screen the
// terminal no longer shows); EndWrite acts on a stop or an end that came
// during the write.
bool BeginWrite();
void EndWrite();

}  // namespace console::terminal_signals

#endif  // QUOXCFG_CONSOLE_TERMINAL_SIGNALS_H_
