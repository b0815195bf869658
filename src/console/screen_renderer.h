// Draws the console's virtual screen on a terminal type: keeps what the
// terminal shows (each cell's glyph and look, the pen, the cursor and its
// shape), compares the view with it and appends to one buffer the bytes that
// make the terminal show the view: the cheapest cursor moves the type has,
// its own attribute strings, the glyphs, and an erase to the end of the line
// where a row ends in blanks. Nothing is written here; the caller sends the
// buffer.
//
// On a type that wraps at the last column without waiting for the next
// character, the bottom-right cell is never written in place (the screen
// would scroll): it is written one to the left and pushed over by inserting
// a blank before it.
#ifndef QUOXCFG_CONSOLE_SCREEN_RENDERER_H_
#define QUOXCFG_CONSOLE_SCREEN_RENDERER_H_

#include <cstdint>
#include <string>

#include "console/cursor_moves.h"
#include "console/glyph_table.h"
#include "console/look.h"
#include "console/terminal.h"
#include "console/terminal_type.h"

namespace console {

class ScreenRenderer {
 public:
  // Both must outlive the renderer. What the terminal shows is unknown at
  // first.
  ScreenRenderer(const TerminalType& type, GlyphTable& glyphs);

  // The terminal may show anything (another program used it, its size
  // changed): the next Update clears it and draws everything, and sets the
  // pen and the cursor's shape anew.
  void Forget();

  // Appends the bytes that take the terminal from what it shows to `view`;
  // nothing when it shows the view already.
  void Update(const ScreenView& view, std::string* out);

  // Whether the cursor's shape was ever set: the terminal's own then wants
  // putting back at the end.
  bool ShapeSent() const { return shape_sent_; }

 private:
  // A cell as the terminal shows it, in one word: its glyph (a code page 437
  // byte; every blank is ' '), the code of its look (a blank's is its
  // BlankLook's), and whether it is known at all.
  using Cell = uint32_t;
  static constexpr Cell kUnknownCell = 0;
  static constexpr Cell MakeCell(uint8_t glyph, LookCode look) {
    return 1u << 31 | static_cast<Cell>(look) << 8 | glyph;
  }
  static constexpr uint8_t GlyphOf(Cell cell) { return cell & 0xFF; }
  static constexpr Look LookOfCell(Cell cell) { return Decode((cell >> 8) & 0x1FFF); }

  void TakeView(const ScreenView& view);
  void HideCursorIfAsked(CursorStyle style, std::string* out);
  void ShowCursor(const ScreenView& view, std::string* out);
  void EraseAll(std::string* out);
  void DrawRow(int row, std::string* out);
  int ErasableTail(int row, int last_changed) const;
  void EraseFrom(int row, int column, std::string* out);
  void DrawCell(int row, int column, int last_to_draw, std::string* out);
  void DrawBottomRight(std::string* out);
  void PutGlyph(int row, int column, std::string* out);
  void MoveTo(int row, int column, std::string* out);
  Cell ErasedCell() const;
  bool PenShows(Cell cell) const;
  void PenFor(Cell cell, std::string* out);
  Cell& ShownAt(int row, int column) { return shown_[(row - 1) * kColumns + (column - 1)]; }
  Cell ShownAt(int row, int column) const { return shown_[(row - 1) * kColumns + (column - 1)]; }
  Cell WantedAt(int row, int column) const { return wanted_[(row - 1) * kColumns + (column - 1)]; }

  const TerminalType& type_;
  GlyphTable& glyphs_;
  CursorMoves moves_;
  PenChanges pen_changes_;
  // Each attribute byte's cell for a glyph of 0 and for a blank.
  Cell glyph_cells_[256];
  Cell blank_cells_[256];
  Cell shown_[kColumns * kRows];
  Cell wanted_[kColumns * kRows];
  bool shown_known_ = false;
  Pen pen_;
  Cursor cursor_;
  bool style_known_ = false;
  CursorStyle style_ = CursorStyle::kUnderline;
  bool shape_sent_ = false;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_SCREEN_RENDERER_H_
