// Screen services: adapter detection, cursor shape and screen save, over the
// (emulated) video BIOS. Nothing is cached: every call detects afresh.
#ifndef QUOXCFG_SCREEN_SCREEN_SERVICES_H_
#define QUOXCFG_SCREEN_SCREEN_SERVICES_H_

#include <cstdint>

namespace screen {

enum AdapterClass : uint8_t {
  kAdapterMono = 0,
  kAdapterColour = 1,
  kAdapterEgaMono = 2,
  kAdapterEgaColour = 3,
};

// Reserves the 4000-byte ScreenSaveBuffer (zeroed) and zeroes the saved
// cursor; stops with run-time error 203 when the memory is not there. Called
// once at start-up, after ConsoleInit. SaveScreen and RestoreScreen reserve
// it themselves if start-up did not.
void InitScreenServices();

bool HasEgaBios();
uint8_t DetectAdapterClass();
uint16_t CharacterCellHeight();
uint16_t VideoMemorySegment();
void HideCursor();       // CH = 20h, CL = 0
void ShowLineCursor();   // h - 2 .. h - 1
void ShowBlockCursor();  // 1 .. h - 1
// Copies the 4000 bytes of the screen and the cursor position into the save
// buffer, and back.
void SaveScreen();
void RestoreScreen();

uint8_t SavedCursorColumn();
uint8_t SavedCursorRow();

namespace internal {
// Makes the next InitScreenServices find no memory, so that the run-time
// error 203 path can be exercised.
void FailNextSaveBufferAllocation();
}  // namespace internal

}  // namespace screen

#endif  // QUOXCFG_SCREEN_SCREEN_SERVICES_H_
