// The console's view of a real (or fake) terminal. The console keeps the
// 80x25 virtual screen; a Terminal only shows it and delivers keys.
#ifndef QUOXCFG_CONSOLE_TERMINAL_H_
#define QUOXCFG_CONSOLE_TERMINAL_H_

#include <cstdint>
#include <string_view>

#include "runtime/program_end.h"

namespace console {

// The PC's eight colours against ANSI's: ANSI red (1) is PC colour 4 and PC
// blue (1) is ANSI colour 4. The map is its own inverse, so it turns either
// numbering into the other.
inline constexpr uint16_t kPcAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScreenBytes = kColumns * kRows * 2;

// Where the cell at column, row (1-based) begins in the 4000 bytes of the
// screen: its character, then its attribute.
constexpr int CellOffset(int column, int row) { return ((row - 1) * kColumns + (column - 1)) * 2; }

// How the cursor is drawn, derived from the cursor shape the video BIOS was
// given (a first scan line with bit 5 set hides it; one that starts in the
// lower half of the cell is an underline; anything else is a block).
enum class CursorStyle { kHidden, kUnderline, kBlock };

// A snapshot of what the terminal must show. `cells` is the 4000-byte video
// memory (character, attribute; row after row). Column and row are 1-based.
struct ScreenView {
  const uint8_t* cells;
  int cursor_column;
  int cursor_row;
  CursorStyle cursor_style;
};

// One key from the keyboard, already in DOS terms.
struct KeyEvent {
  enum Kind {
    kChar,      // `code` is a character 1..255 (code page 437)
    kExtended,  // `code` is a PC scan code (Up 72, Down 80, ...)
    kBreak,     // Ctrl-Break (Ctrl-C)
    kResize,    // the terminal changed size: show everything again
  };
  Kind kind;
  uint8_t code;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the terminal up to date with `view`. Only what changed since the
  // last call needs to be written.
  virtual void Present(const ScreenView& view) = 0;
  // Shows everything again on the next Present (after a resize).
  virtual void Invalidate() = 0;
  // Blocks until a key (or break, or resize) arrives.
  virtual KeyEvent ReadKey() = 0;
  // Drops keys typed ahead and not yet read.
  virtual void DiscardTypeAhead() = 0;
  virtual void Bell() = 0;
  // Gives the terminal back. `last` is the final screen, used for
  // kLeaveVisible. Called once, at the very end.
  virtual void Shutdown(runtime::EndStyle style, const ScreenView& last) = 0;
  // Characters (code page 437; 7, 8, 10 and 13 as controls) that the program
  // writes before it takes the screen over: they go on the caller's own
  // screen, which comes back at a normal end with them on it.
  virtual void WriteOnCallersScreen(std::string_view /*characters*/) {}

  // For a terminal that shows the program as lines of text (a script's
  // standard output) rather than as a screen: each character as the console
  // stores it, each line feed (from the row it leaves) and each clear of the
  // whole screen, in the order they happen.
  virtual void CharacterStored(int /*column*/, int /*row*/, uint8_t /*c*/) {}
  virtual void LineFed(int /*row*/) {}
  virtual void ScreenCleared() {}
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_TERMINAL_H_
