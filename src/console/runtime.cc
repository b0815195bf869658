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
std::string g_pending_io_why;

// The sentence names files as the operator typed them: a control character
// in one is shown as "?" rather than moving the cursor.
void WriteWhy(const std::string& why) {
  std::string shown = why;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  uint8_t attribute = ConsoleAttribute();
  if (ConsoleColumn() != 1) internal::WriteStraight("\r\n");
  ConsoleSetColour(4);
  internal::WriteStraight("  ** ");
  ConsoleSetColour(15);
  internal::WriteStraight(shown);
  internal::WriteStraight("\r\n");
  ConsoleSetColour((attribute & 0x0F) | ((attribute & 0x80) ? 0x10 : 0));
}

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
  return code;
}

void CheckIo(CodeSite where) {
  if (g_pending_io_error == 0) return;
  std::string why = std::move(g_pending_io_why);
  int code = TakeIoError();
  if (!why.empty()) WriteWhy(why);
  RunError(code, where);
}

std::string RunErrorText(int code, CodeSite where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code & 0xFFFF,
                SegmentOf(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

void RunError(int code, CodeSite where) {
  TakeIoError();
  internal::WriteStraight(RunErrorText(code, where) + "\r\n");
  EndProgram(code, EndStyle::kLeaveVisible);
}

}  // namespace console
