// An emulated PC video BIOS over the console's virtual screen, so that the
// screen services can detect the adapter and shape the cursor exactly as on a
// PC. By default it answers as a VGA with a colour display (EGA class, 16 scan
// lines per character). Tests can make it any adapter class.
#ifndef QUOXCFG_SCREEN_VIDEO_BIOS_H_
#define QUOXCFG_SCREEN_VIDEO_BIOS_H_

#include <cstdint>

namespace screen {

// The registers the calls use. The 8-bit halves are views of the 16-bit ones.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
};

// What the emulated hardware is.
struct VideoHardware {
  bool ega_bios = true;         // answers interrupt 10h function 12h/10h
  bool mono_display = false;    // BH of that answer: 0 colour, 1 mono
  uint8_t equipment_video = 2;  // bits 4-5 of the equipment list (3: mono)
  uint16_t scan_lines = 16;     // bytes per character (function 11h/30h)
};

void SetVideoHardware(const VideoHardware& hardware);

// Interrupt 10h: functions 12h/10h (EGA information), 11h/30h (character
// generator information), 01h (set cursor shape; passed on to the console)
// and 03h (read cursor: CX the shape last set, DH/DL the 0-based row and
// column). Other functions leave the registers unchanged.
void VideoInterrupt(Registers& regs);
// Interrupt 11h: the equipment list in AX.
uint16_t EquipmentList();
// The 4000 bytes at offset 0 of a text screen segment: the console's video
// memory for the segment the fitted adapter shows (B800h colour, B000h mono),
// a scratch area for the other.
uint8_t* SegmentMemory(uint16_t segment);

}  // namespace screen

#endif  // QUOXCFG_SCREEN_VIDEO_BIOS_H_
