// Screen services: the cursor's shape and the saved screen, as the video
// BIOS of the PC the program was made for gave them: a VGA with a colour
// display, whose character cells are 16 scan lines high.
#ifndef QUOXCFG_CONSOLE_SCREEN_SERVICES_H_
#define QUOXCFG_CONSOLE_SCREEN_SERVICES_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace console {

void HideCursor();       // first scan line 20h: no cursor
void ShowLineCursor();   // scan lines 14-15: an underline
void ShowBlockCursor();  // scan lines 1-15: a block

// The saved screen: a 4000-byte buffer and the cursor position.
class ScreenServices {
 public:
  // Gives `bytes` zeroed bytes to own, or nullptr when the memory is not there.
  using Allocate = uint8_t* (*)(size_t bytes);
  static uint8_t* AllocateZeroed(size_t bytes);

  // Reserves the save buffer; stops with run-time error 203 when the memory
  // is not there. Called once at start-up, after ConsoleInit. SaveScreen and
  // RestoreScreen reserve it themselves if start-up did not.
  void InitScreenServices(Allocate allocate = AllocateZeroed);
  // Copies the 4000 bytes of the screen and the cursor position into the
  // save buffer, and back.
  void SaveScreen();
  void RestoreScreen();

 private:
  uint8_t* SaveBuffer();

  std::unique_ptr<uint8_t[]> save_buffer_;
  int saved_column_ = 1;
  int saved_row_ = 1;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_SCREEN_SERVICES_H_
