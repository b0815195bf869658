// Screen services: the cursor's shape and the saved screen, as the video
// BIOS of the PC the program was made for gave them: a VGA with a colour
// display, whose character cells are 16 scan lines high.
#ifndef QUOXCFG_CONSOLE_SCREEN_SERVICES_H_
#define QUOXCFG_CONSOLE_SCREEN_SERVICES_H_

namespace console {

// Reserves the 4000-byte save buffer (zeroed); stops with run-time error 203
// when the memory is not there. Called once at start-up, after ConsoleInit.
// SaveScreen and RestoreScreen reserve it themselves if start-up did not.
void InitScreenServices();

void HideCursor();       // first scan line 20h: no cursor
void ShowLineCursor();   // scan lines 14-15: an underline
void ShowBlockCursor();  // scan lines 1-15: a block
// Copies the 4000 bytes of the screen and the cursor position into the save
// buffer, and back.
void SaveScreen();
void RestoreScreen();

namespace internal {
// Makes the next InitScreenServices find no memory, so that the run-time
// error 203 path can be exercised.
void FailNextSaveBufferAllocation();
}  // namespace internal

}  // namespace console

#endif  // QUOXCFG_CONSOLE_SCREEN_SERVICES_H_
