#include "runtime/pending_error.h"
#include "runtime/program_end.h"

namespace runtime {

namespace {

int g_pending_io_error = 0;
std::string g_pending_io_why;
IoFailure g_last_failure;

}  // namespace

void EndProgram(int exit_code, EndStyle style) { throw ProgramEnd{exit_code, style}; }

void SetIoError(int dos_error, std::string why) {
  g_pending_io_error = dos_error;
  g_pending_io_why = dos_error != 0 ? std::move(why) : std::string();
}

int PendingIoError() { return g_pending_io_error; }
const std::string& PendingIoWhy() { return g_pending_io_why; }

int TakeIoError() {
  int code = g_pending_io_error;
  g_pending_io_error = 0;
  g_pending_io_why.clear();
  g_last_failure = IoFailure();
  return code;
}

void NoteIoFailure(IoFailure failure) { g_last_failure = std::move(failure); }
const IoFailure& LastIoFailure() { return g_last_failure; }

}  // namespace runtime
