#include "screen/video_bios.h"

#include "console/console.h"

namespace screen {
namespace {

constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint8_t kEquipmentMono80x25 = 3;

VideoHardware g_hardware;
// The shape last set through function 01h (CH first line, CL last line); the
// PC BIOS starts with an underline in the two lowest lines of a VGA cell.
uint16_t g_cursor_shape = 0x0E0F;
// The text screen that the fitted adapter does not show: writes there are
// kept, but nobody sees them.
uint8_t g_unseen_screen[console::kScreenBytes];

bool ShowsMonoSegment() {
  if (g_hardware.ega_bios) return g_hardware.mono_display;
  return (g_hardware.equipment_video & 3) == kEquipmentMono80x25;
}

// The height of the character cell that the cursor shape's scan lines count
// in, as the hardware has it.
int HardwareCellHeight() {
  if (g_hardware.ega_bios) return g_hardware.scan_lines;
  return ShowsMonoSegment() ? 14 : 8;
}

// Function 12h, subfunction 10h. Only an EGA-class BIOS answers; others leave
// BX as it was, which is how callers tell them apart.
void EgaInformation(Registers& regs) {
  if (!g_hardware.ega_bios) return;
  regs.set_bh(g_hardware.mono_display ? 1 : 0);
  regs.set_bl(3);  // 256 KB of video memory
  regs.cx = 0;     // feature bits and switch settings
}

// Function 11h, subfunction 30h.
void CharacterGeneratorInformation(Registers& regs) {
  if (!g_hardware.ega_bios) return;
  regs.cx = g_hardware.scan_lines;
  regs.dx = (regs.dx & 0xFF00) | (console::kRows - 1);
}

}  // namespace

void SetVideoHardware(const VideoHardware& hardware) { g_hardware = hardware; }

void VideoInterrupt(Registers& regs) {
  switch (regs.ah()) {
    case 0x01:
      g_cursor_shape = regs.cx;
      console::ConsoleSetCursorShape(regs.ch(), HardwareCellHeight());
      break;
    case 0x03:
      regs.cx = g_cursor_shape;
      regs.dx = static_cast<uint16_t>(((console::ConsoleRow() - 1) << 8) |
                                      (console::ConsoleColumn() - 1));
      break;
    case 0x11:
      if (regs.al() == 0x30) CharacterGeneratorInformation(regs);
      break;
    case 0x12:
      if (regs.bl() == 0x10) EgaInformation(regs);
      break;
    default:
      break;
  }
}

uint16_t EquipmentList() {
  // One diskette drive (bit 0) and the initial video mode in bits 4-5.
  return static_cast<uint16_t>(0x0001 | ((g_hardware.equipment_video & 3) << 4));
}

uint8_t* SegmentMemory(uint16_t segment) {
  uint16_t shown = ShowsMonoSegment() ? kMonoSegment : kColourSegment;
  return segment == shown ? console::VideoMemory() : g_unseen_screen;
}

}  // namespace screen
