/*
 * Reads the console's video memory back for assertions: a cell's character lies at its CellOffset,
 * its attribute in the byte after.
 */
#include "fake_terminal.h"

#include "console/console.h"

namespace testing_support {

std::string ScreenText(int column, int row, int length) {
  std::string text;
  const uint8_t* video = console::VideoMemory();
  // Columns count from 1; text running past the right edge is cut short.
  for (int c = column; c < column + length && c <= console::kColumns; ++c) {
    text += static_cast<char>(video[console::CellOffset(c, row)]);
  }
  return text;
}

std::string ScreenRow(int row) { return ScreenText(1, row, console::kColumns); }

uint8_t AttributeAt(int column, int row) {
  return console::VideoMemory()[console::CellOffset(column, row) + 1];
}
int ForegroundAt(int column, int row) { return AttributeAt(column, row) & 0x0F; }
// Attribute 0x9E, for example, gives background 1, foreground 14 and blink.
int BackgroundAt(int column, int row) { return (AttributeAt(column, row) >> 4) & 0x07; }
bool BlinkAt(int column, int row) { return (AttributeAt(column, row) & 0x80) != 0; }

}  // namespace testing_support
