/*
 * Turns a saved screen of character and attribute pairs into one string of UTF-8 text and escape
 * sequences, which the caller must write out. The type's colour strings are expanded once up
 * front; then the last row to print is searched for from the bottom, each row's last cell from the
 * right, and an attribute string is added only where the attribute byte changes along a row.
 */
#include "console/last_screen.h"

#include <cstdint>

#include "console/terminfo.h"
#include "textutil/cp437.h"

namespace console {
namespace {

// A blank still counts when bits 4-6 give it a background: a space with 0x17 is visible, one with
// 0x07 or 0x87 is not.
bool IsVisibleCell(uint8_t character, uint8_t attribute) {
  bool blank = character == ' ' || character == 0 || character == 0xFF;
  return !blank || (attribute & 0x70) != 0;
}

// The sequences that show an attribute as the terminal type has them: its
// colours (the bright ones as colours 8-15 or as bold), or, without colours,
// bold for the bright foregrounds and reverse video for any background.
struct AttributeWriter {
  std::string reset, bold, blink, reverse;
  std::string foreground[16], background[8];
  bool colours = false;

  static AttributeWriter ForType(const TerminalType& type) {
    AttributeWriter w;
    w.reset = type.plain;
    w.bold = type.bold_on;
    w.blink = type.blink_on;
    w.reverse = type.reverse_on;
    w.colours = type.colours;
    if (w.colours) {
      for (int fg = 0; fg < 16; ++fg) {
        // Without bright colours, 12 and 4 get the same string here, and For adds bold to tell
        // them apart.
        int ansi = kPcAnsiColour[fg & 7] + ((fg & 8) && type.bright_colours ? 8 : 0);
        w.foreground[fg] = terminfo::Expand(type.foreground, ansi);
      }
      for (int bg = 0; bg < 8; ++bg) {
        w.background[bg] = terminfo::Expand(type.background, kPcAnsiColour[bg]);
      }
    }
    w.bright_colours_ = type.bright_colours;
    return w;
  }

  std::string For(uint8_t attribute) const {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    // Starting from a reset makes the result independent of the attribute before it, so no blink
    // or bold carries over.
    std::string out = reset;
    if (attribute & 0x80) out += blink;
    if ((fg & 8) && (!colours || !bright_colours_)) out += bold;
    if (colours) {
      out += foreground[fg] + background[bg];
    } else if (bg != 0) {
      out += reverse;
    }
    return out;
  }

 private:
  bool bright_colours_ = false;
};

}  // namespace

std::string RenderLastScreen(const ScreenView& view, const TerminalType& type) {
  const AttributeWriter attributes = AttributeWriter::ForType(type);
  auto cell = [&](int column, int row) { return view.cells + CellOffset(column, row); };
  auto last_visible_column = [&](int row) {
    for (int column = kColumns; column >= 1; --column) {
      if (IsVisibleCell(cell(column, row)[0], cell(column, row)[1])) return column;
    }
    return 0;
  };
  // A cursor in column 1 does not hold its row: at row 5, column 1, printing ends at row 4 unless
  // something visible lies lower.
  int last_row = view.cursor_column > 1 ? view.cursor_row : view.cursor_row - 1;
  for (int row = kRows; row > last_row; --row) {
    if (last_visible_column(row) > 0) {
      last_row = row;
      break;
    }
  }
  std::string out;
  for (int row = 1; row <= last_row; ++row) {
    // No byte equals -1, so a row's first cell sets its attribute again after the reset that ended
    // the previous row.
    int attribute = -1;
    int end = last_visible_column(row);
    for (int column = 1; column <= end; ++column) {
      const uint8_t* c = cell(column, row);
      if (c[1] != attribute) {
        attribute = c[1];
        out += attributes.For(c[1]);
      }
      out += textutil::Cp437GlyphUtf8(c[0]);
    }
    out += attributes.reset + "\r\n";
  }
  return out;
}

}  // namespace console
