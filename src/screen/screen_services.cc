/*
 * Detects the display adapter through BIOS calls, shapes the cursor to its character cell and
 * keeps one copy of the screen. The cursor's lines and the video segment both follow from
 * DetectAdapterClass, so a change there also moves the memory that is copied. SaveScreen and
 * RestoreScreen share one buffer and one cursor position: a second save replaces the first, and
 * both must run with the same adapter to use the same segment.
 */
#include "screen/screen_services.h"

#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "console/run_error.h"
#include "screen/video_bios.h"

namespace screen {
namespace {

constexpr int kOutOfMemory = 203;
constexpr uint8_t kHiddenCursorLine = 0x20;

// Lives from start-up to the end of the run.
std::unique_ptr<uint8_t[]> g_save_buffer;
uint8_t g_saved_column = 0;
uint8_t g_saved_row = 0;
bool g_fail_next_allocation = false;

void SetCursorShape(uint8_t first_line, uint8_t last_line) {
  Registers regs;
  regs.set_ah(0x01);
  regs.set_ch(first_line);
  regs.set_cl(last_line);
  VideoInterrupt(regs);
}

uint8_t* SaveBuffer() {
  if (!g_save_buffer) InitScreenServices();
  return g_save_buffer.get();
}

}  // namespace

void InitScreenServices() {
  uint8_t* buffer = nullptr;
  if (!g_fail_next_allocation) buffer = new (std::nothrow) uint8_t[console::kScreenBytes]();
  // Cleared before RunError ends the program by a throw, so that the forced failure strikes once
  // and a later call can allocate.
  g_fail_next_allocation = false;
  if (buffer == nullptr) console::RunError(kOutOfMemory);
  g_save_buffer.reset(buffer);
  g_saved_column = 0;
  g_saved_row = 0;
}

bool HasEgaBios() {
  Registers regs;
  regs.set_ah(0x12);
  regs.bx = 0x0010;
  VideoInterrupt(regs);
  // An EGA BIOS overwrites BX: the default hardware answers 0x0003, which differs from the 0x0010
  // put in.
  return regs.bx != 0x0010;
}

uint8_t DetectAdapterClass() {
  if (HasEgaBios()) {
    Registers regs;
    regs.set_ah(0x12);
    regs.bx = 0x0010;
    VideoInterrupt(regs);
    return regs.bh() == 0 ? kAdapterEgaColour : kAdapterEgaMono;
  }
  // A list of 0x21 gives 2, a colour mode; 0x31 gives 3, monochrome.
  uint8_t initial_mode = (EquipmentList() >> 4) & 3;
  return initial_mode == 3 ? kAdapterMono : kAdapterColour;
}

uint16_t CharacterCellHeight() {
  switch (DetectAdapterClass()) {
    case kAdapterMono:
      return 14;
    case kAdapterColour:
      return 8;
    default: {
      Registers regs;
      regs.ax = 0x1130;
      regs.bx = 0x0000;
      VideoInterrupt(regs);
      return regs.cx;
    }
  }
}

uint16_t VideoMemorySegment() {
  uint8_t adapter = DetectAdapterClass();
  return (adapter == kAdapterMono || adapter == kAdapterEgaMono) ? 0xB000 : 0xB800;
}

void HideCursor() { SetCursorShape(kHiddenCursorLine, 0); }

void ShowLineCursor() {
  uint16_t h = CharacterCellHeight();
  // Scan lines count from 0, so a cell of 16 gives 14 and 15, the two lowest.
  SetCursorShape(static_cast<uint8_t>(h - 2), static_cast<uint8_t>(h - 1));
}

void ShowBlockCursor() {
  uint16_t h = CharacterCellHeight();
  SetCursorShape(1, static_cast<uint8_t>(h - 1));
}

void SaveScreen() {
  // What was written so far is part of the caller's screen; from here on the
  // screen is the program's.
  console::ConsoleTakeScreen();
  std::memcpy(SaveBuffer(), SegmentMemory(VideoMemorySegment()), console::kScreenBytes);
  g_saved_column = static_cast<uint8_t>(console::ConsoleColumn());
  g_saved_row = static_cast<uint8_t>(console::ConsoleRow());
}

void RestoreScreen() {
  std::memcpy(SegmentMemory(VideoMemorySegment()), SaveBuffer(), console::kScreenBytes);
  console::ConsoleGoto(g_saved_column, g_saved_row);
}

uint8_t SavedCursorColumn() { return g_saved_column; }
uint8_t SavedCursorRow() { return g_saved_row; }

namespace internal {
void FailNextSaveBufferAllocation() { g_fail_next_allocation = true; }
}  // namespace internal

}  // namespace screen
