// The pending I/O error of the DOS run-time model. A failed file operation
// leaves its DOS error number pending; the next operation that tests for I/O
// errors (every console write, and the check the installer makes after each
// file step) turns it into the run-time error stop (console/run_error.h).
#ifndef QUOXCFG_RUNTIME_PENDING_ERROR_H_
#define QUOXCFG_RUNTIME_PENDING_ERROR_H_

#include <string>

namespace runtime {

// The pending error: 0 when none. A refusal of the program's own (a
// read-only file, a link it will not follow) carries a plain sentence that
// says which file and why; the run-time error stop shows it first.
void SetIoError(int dos_error, std::string why = {});
int PendingIoError();
const std::string& PendingIoWhy();
// Returns the pending code and clears it (with its sentence).
int TakeIoError();

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_PENDING_ERROR_H_
