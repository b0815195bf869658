#include "console/screen_services.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "console/console.h"
#include "runtime/exit_codes.h"

namespace console {
namespace {

// The scan lines of a VGA's character cell, and the shapes the program
// gives its cursor in them (the first line decides how it is drawn).
constexpr int kCellHeight = 16;
constexpr uint8_t kHiddenCursorLine = 0x20;
constexpr uint8_t kLineCursorFirst = kCellHeight - 2;
constexpr uint8_t kBlockCursorFirst = 1;

}  // namespace

uint8_t* ScreenServices::AllocateZeroed(size_t bytes) {
  return new (std::nothrow) uint8_t[bytes]();
}

void ScreenServices::InitScreenServices(Allocate allocate) {
  uint8_t* buffer = allocate(console::kScreenBytes);
  if (buffer == nullptr) console::RunError(runtime::kOutOfMemory);
  save_buffer_.reset(buffer);
  saved_column_ = 1;
  saved_row_ = 1;
}

uint8_t* ScreenServices::SaveBuffer() {
  if (!save_buffer_) InitScreenServices();
  return save_buffer_.get();
}

void HideCursor() { console::ConsoleSetCursorShape(kHiddenCursorLine, kCellHeight); }
void ShowLineCursor() { console::ConsoleSetCursorShape(kLineCursorFirst, kCellHeight); }
void ShowBlockCursor() { console::ConsoleSetCursorShape(kBlockCursorFirst, kCellHeight); }

void ScreenServices::SaveScreen() {
  // What was written so far is part of the caller's screen; from here on the
  // screen is the program's.
  console::ConsoleTakeScreen();
  std::memcpy(SaveBuffer(), console::VideoMemory(), console::kScreenBytes);
  saved_column_ = console::ConsoleColumn();
  saved_row_ = console::ConsoleRow();
}

void ScreenServices::RestoreScreen() {
  std::memcpy(console::VideoMemory(), SaveBuffer(), console::kScreenBytes);
  console::ConsoleGoto(saved_column_, saved_row_);
}

}  // namespace console
