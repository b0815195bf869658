#include "console/runtime.h"

#include <cstdio>
#include <string_view>

#include "console/console.h"

namespace console {
namespace internal {
void WriteStraight(std::string_view chars);
}  // namespace internal

namespace {

int g_pending_io_error = 0;

// A code segment per source file: a 16-bit hash of the file's base name, so
// the address stays the same from build to build and machine to machine.
uint16_t SegmentOf(const char* file_name) {
  std::string_view name(file_name);
  size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void EndProgram(int exit_code, EndStyle style) { throw ProgramEnd{exit_code, style}; }

void SetIoError(int dos_error) { g_pending_io_error = dos_error; }
int PendingIoError() { return g_pending_io_error; }

int TakeIoError() {
  int code = g_pending_io_error;
  g_pending_io_error = 0;
  return code;
}

void CheckIo(CodeSite where) {
  if (g_pending_io_error != 0) RunError(TakeIoError(), where);
}

std::string RunErrorText(int code, CodeSite where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code & 0xFFFF,
                SegmentOf(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

void RunError(int code, CodeSite where) {
  g_pending_io_error = 0;
  internal::WriteStraight(RunErrorText(code, where) + "\r\n");
  EndProgram(code, EndStyle::kLeaveVisible);
}

}  // namespace console
