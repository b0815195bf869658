#include "dosfiles/io_failure.h"

#include <cstring>

#include "dosfiles/dos_error.h"
#include "dosfiles/dos_path.h"
#include "runtime/pending_error.h"

namespace dosfiles {

namespace {

int g_host_error = 0;
int g_host_dos_error = 0;

const char* DosErrorText(int dos_error) {
  switch (dos_error) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kDiskReadError:
      return "disk read error";
    case kDiskWriteError:
      return "disk write error";
    case kFileNotAssigned:
      return "file not assigned";
    case kFileNotOpen:
      return "file not open";
    case kFileNotOpenForInput:
      return "file not open for input";
    case kFileNotOpenForOutput:
      return "file not open for output";
    default:
      return "DOS error";
  }
}

// The sentence of a refusal names the file first; the reason is the rest.
std::string ReasonOf(std::string_view dos_name, const std::string& why, int dos_error) {
  if (!why.empty()) {
    std::string_view reason = why;
    if (reason.starts_with(dos_name) && reason.size() > dos_name.size() + 1)
      reason.remove_prefix(dos_name.size() + 1);
    if (reason.starts_with("is ")) reason.remove_prefix(3);  // "is read-only: ..."
    return std::string(reason);
  }
  if (g_host_error != 0 && g_host_dos_error == dos_error) return std::strerror(g_host_error);
  return DosErrorText(dos_error);
}

}  // namespace

void FailIo(std::string_view action, std::string_view dos_name, int dos_error, std::string why) {
  runtime::IoFailure failure;
  failure.dos_error = dos_error;
  failure.action = std::string(action);
  failure.dos_name = std::string(dos_name);
  failure.reason = ReasonOf(dos_name, why, dos_error);
  std::string path;
  if (ResolveDosPath(dos_name, PathUse::kNewName, &path) == 0) failure.host_path = path;
  runtime::NoteIoFailure(std::move(failure));
  ForgetHostError();
  runtime::SetIoError(dos_error, std::move(why));
}

void RememberHostError(int error_number, int dos_error) {
  g_host_error = error_number;
  g_host_dos_error = dos_error;
}

void ForgetHostError() { RememberHostError(0, 0); }

}  // namespace dosfiles
