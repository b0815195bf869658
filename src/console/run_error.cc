#include "console/run_error.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "runtime/pending_error.h"

namespace console {

namespace {

// The sentence names files as the operator typed them: a control character
// in one is shown as "?" rather than moving the cursor.
void WriteWhy(const std::string& why) {
  std::string shown = why;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  const uint8_t attribute = ConsoleAttribute();
  if (ConsoleColumn() != 1) ConsoleWriteStraight("\r\n");
  ConsoleSetColour(4);
  ConsoleWriteStraight("  ** ");
  ConsoleSetColour(15);
  ConsoleWriteStraight(shown);
  ConsoleWriteStraight("\r\n");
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

void CheckIo(runtime::CodeSite where) {
  if (runtime::PendingIoError() == 0) return;
  const std::string why = runtime::PendingIoWhy();
  const int code = runtime::PendingIoError();
  if (!why.empty()) WriteWhy(why);
  RunError(code, where);
}

void RunError(int code, runtime::CodeSite where) {
  // The stop keeps the note of what failed, for the line the program leaves
  // on standard error at its end.
  runtime::IoFailure failure = runtime::LastIoFailure();
  runtime::TakeIoError();
  runtime::NoteIoFailure(std::move(failure));
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFFFF,
                SegmentOf(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  ConsoleWriteStraight(text);
  runtime::EndProgram(code, runtime::EndStyle::kLeaveVisible);
}

}  // namespace console
