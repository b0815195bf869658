// The run-time library's error model and the ways the program ends.
//
// A failed file operation leaves its DOS error number pending; the next
// operation that tests for I/O errors (every console write, and the check
// that the installer makes after each file operation) turns it into the
// run-time error stop: "Runtime error NNN at XXXX:YYYY." and exit code NNN.
//
// Ending the program throws `ProgramEnd`; main() catches it, gives the
// terminal back and returns the exit code. Nothing below main catches it.
#ifndef QUOXCFG_CONSOLE_RUNTIME_H_
#define QUOXCFG_CONSOLE_RUNTIME_H_

#include <cstdint>
#include <source_location>
#include <string>

#include "console/terminal.h"

namespace console {

struct ProgramEnd {
  int exit_code;
  EndStyle style;
};

// Ends the program: throws ProgramEnd{exit_code, style}.
[[noreturn]] void EndProgram(int exit_code, EndStyle style);

// The pending I/O error: 0 when none.
void SetIoError(int dos_error);
int PendingIoError();
// Returns the pending code and clears it.
int TakeIoError();

// If an I/O error is pending: the run-time error stop at the caller's place.
void CheckIo(std::source_location where = std::source_location::current());

// Writes "Runtime error NNN at XXXX:YYYY." and a line end straight to the
// console and ends the program with exit code `code`, leaving the screen
// visible. NNN is the number in three decimal digits; the location is a
// stable address made from the call site (a code segment per source file and
// the line as offset).
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// "Runtime error 002 at 1A2B:0123." (without line end), for tests.
std::string RunErrorText(int code, std::source_location where);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_RUNTIME_H_
