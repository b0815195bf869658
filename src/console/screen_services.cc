#include "console/screen_services.h"

#include <cstdint>
#include <cstring>
#include <memory>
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

// Lives from start-up to the end of the run.
std::unique_ptr<uint8_t[]> g_save_buffer;
int g_saved_column = 1;
int g_saved_row = 1;
bool g_fail_next_allocation = false;

uint8_t* SaveBuffer() {
  if (!g_save_buffer) InitScreenServices();
  return g_save_buffer.get();
}

}  // namespace

void InitScreenServices() {
  uint8_t* buffer = nullptr;
  if (!g_fail_next_allocation) buffer = new (std::nothrow) uint8_t[console::kScreenBytes]();
  g_fail_next_allocation = false;
  if (buffer == nullptr) console::RunError(runtime::kOutOfMemory);
  g_save_buffer.reset(buffer);
  g_saved_column = 1;
  g_saved_row = 1;
}

void HideCursor() { console::ConsoleSetCursorShape(kHiddenCursorLine, kCellHeight); }
void ShowLineCursor() { console::ConsoleSetCursorShape(kLineCursorFirst, kCellHeight); }
void ShowBlockCursor() { console::ConsoleSetCursorShape(kBlockCursorFirst, kCellHeight); }

void SaveScreen() {
  // What was written so far is part of the caller's screen; from here on the
  // screen is the program's.
  console::ConsoleTakeScreen();
  std::memcpy(SaveBuffer(), console::VideoMemory(), console::kScreenBytes);
  g_saved_column = console::ConsoleColumn();
  g_saved_row = console::ConsoleRow();
}

void RestoreScreen() {
  std::memcpy(console::VideoMemory(), SaveBuffer(), console::kScreenBytes);
  console::ConsoleGoto(g_saved_column, g_saved_row);
}

namespace internal {
void FailNextSaveBufferAllocation() { g_fail_next_allocation = true; }
}  // namespace internal

}  // namespace console
