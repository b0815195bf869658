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
// Returns the pending code and clears it (with its sentence and the note of
// what failed).
int TakeIoError();

// What the last failed file operation was, for the line that a run-time
// error stop leaves on standard error once the terminal is given back:
// "cannot write C:\LORD\3RDPARTY.DAT (/srv/dos/c/LORD/3RDPARTY.DAT):
// Permission denied".
struct IoFailure {
  int dos_error = 0;      // 0: nothing failed
  std::string action;     // "read", "write", "append to", "replace", "delete", ...
  std::string dos_name;   // the name as the program gave it
  std::string host_path;  // where it leads on the host; empty when nowhere
  std::string reason;     // the host's words for the error, or the refusal's
};
// The note is made with the pending error and goes with it.
void NoteIoFailure(IoFailure failure);
const IoFailure& LastIoFailure();

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_PENDING_ERROR_H_
