/*
 * Keeps two failures in plain globals without locking: the pending one, and the one reported at
 * the end.
 */
#include "runtime/pending_error.h"
#include "runtime/program_end.h"

namespace runtime {

namespace {

Failure g_pending;
Failure g_at_the_end;

}  // namespace

void EndProgram(int exit_code, EndStyle style) { throw ProgramEnd{exit_code, style}; }

void Fail(Failure failure) { g_pending = std::move(failure); }
int PendingIoError() { return g_pending.dos_error; }
const Failure& PendingFailure() { return g_pending; }

int TakeIoError() {
  const int code = g_pending.dos_error;
  // Drops the details along with the code, so copy PendingFailure() first if they are needed.
  g_pending = Failure();
  return code;
}

void KeepForTheEnd(Failure failure) { g_at_the_end = std::move(failure); }
const Failure& FailureAtTheEnd() { return g_at_the_end; }

}  // namespace runtime
