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

std::string IoFailureLine(int dos_error) {
  const IoFailure& failure = g_last_failure;
  if (failure.dos_error == 0 || failure.dos_error != dos_error) return "";
  std::string line = "cannot " + failure.action + " " + failure.dos_name;
  if (!failure.host_path.empty()) line += " (" + failure.host_path + ")";
  return line + ": " + failure.reason;
}

}  // namespace runtime
