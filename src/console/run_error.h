// The run-time error stop: the pending I/O error (runtime/pending_error.h)
// turned into "Runtime error NNN at XXXX:YYYY." on the screen and exit code
// NNN.
#ifndef QUOXCFG_CONSOLE_RUN_ERROR_H_
#define QUOXCFG_CONSOLE_RUN_ERROR_H_

#include "runtime/program_end.h"

namespace console {

// If an I/O error is pending: the run-time error stop at the caller's place.
void CheckIo(runtime::CodeSite where = runtime::CodeSite::current());

// Writes "Runtime error NNN at XXXX:YYYY." and a line end straight to the
// console (after the pending error's sentence, if it has one, on a line of
// its own in red and white) and ends the program with exit code `code`,
// leaving the screen visible. NNN is the number in three decimal digits; the
// location is a stable address made from the call site (a code segment per
// source file and the line as offset).
[[noreturn]] void RunError(int code, runtime::CodeSite where = runtime::CodeSite::current());

}  // namespace console

#endif  // QUOXCFG_CONSOLE_RUN_ERROR_H_
