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
#include <string>

#include "console/terminal.h"

namespace console {

// Where a run-time error stop was called from. Like std::source_location,
// but built on the compiler builtins that both g++ and clang (the fuzzing
// build) provide.
class CodeSite {
 public:
  static constexpr CodeSite current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return CodeSite(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr CodeSite(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

struct ProgramEnd {
  int exit_code;
  EndStyle style;
};

// Ends the program: throws ProgramEnd{exit_code, style}.
[[noreturn]] void EndProgram(int exit_code, EndStyle style);

// The pending I/O error: 0 when none. A refusal of the program's own (a
// read-only file, a link it will not follow) carries a plain sentence that
// says which file and why; the run-time error stop shows it first.
void SetIoError(int dos_error, std::string why = {});
int PendingIoError();
const std::string& PendingIoWhy();
// Returns the pending code and clears it (with its sentence).
int TakeIoError();

// If an I/O error is pending: the run-time error stop at the caller's place.
void CheckIo(CodeSite where = CodeSite::current());

// Writes "Runtime error NNN at XXXX:YYYY." and a line end straight to the
// console (after the pending error's sentence, if it has one, on a line of
// its own in red and white) and ends the program with exit code `code`, leaving the screen
// visible. NNN is the number in three decimal digits; the location is a
// stable address made from the call site (a code segment per source file and
// the line as offset).
[[noreturn]] void RunError(int code, CodeSite where = CodeSite::current());

// "Runtime error 002 at 1A2B:0123." (without line end), for tests.
std::string RunErrorText(int code, CodeSite where);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_RUNTIME_H_
