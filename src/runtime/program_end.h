// How the program ends, and where a stop was asked for. Below every other
// module: the console, the file layer and the installer all end the program
// the same way.
//
// Ending the program throws `ProgramEnd`; main() catches it, gives the
// terminal back and returns the exit code. Nothing below main catches it.
// A run-time error stop carries its failure along, for the line the program
// leaves on standard error once the terminal is given back.
#ifndef QUOXCFG_RUNTIME_PROGRAM_END_H_
#define QUOXCFG_RUNTIME_PROGRAM_END_H_

#include "runtime/failure.h"

namespace runtime {

// How the program leaves the terminal.
enum class EndStyle {
  kRestoreCaller,  // the caller's own terminal content comes back
  kLeaveVisible,   // the last screen stays visible on the normal screen
};

struct ProgramEnd {
  int exit_code = 0;
  EndStyle style = EndStyle::kRestoreCaller;
  Failure failure;  // of a run-time error stop; empty for any other end
};

// Ends the program: throws ProgramEnd{exit_code, style, failure}.
[[noreturn]] void EndProgram(int exit_code, EndStyle style, Failure failure = {});

// Where a run-time error stop was called from. Like std::source_location,
// which clang 14 (the fuzzing build) cannot give with the standard library
// of this machine; built on the builtins that both compilers have.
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

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_PROGRAM_END_H_
