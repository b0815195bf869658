#include "console/screen_renderer.h"

#include <algorithm>

#include "console/terminfo.h"

namespace console {
namespace {

// Moving right by writing the cells in between again is tried over this
// many cells at most; further on a move is always shorter.
constexpr int kMostRewritten = 8;

// DECSCUSR: 3 a blinking underline, 1 a blinking block, as the PC's cursor.
int ShapeParameter(CursorStyle style) { return style == CursorStyle::kUnderline ? 3 : 1; }

}  // namespace

ScreenRenderer::ScreenRenderer(const TerminalType& type, GlyphTable& glyphs)
    : type_(type), glyphs_(glyphs), moves_(type), pen_changes_(type) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const Look look = LookOf(static_cast<uint8_t>(attribute), type);
    glyph_cells_[attribute] = MakeCell(0, Encode(look));
    blank_cells_[attribute] = MakeCell(' ', Encode(BlankLook(look)));
  }
}

void ScreenRenderer::Forget() {
  shown_known_ = false;
  pen_ = Pen{};
  cursor_ = Cursor{};
  style_known_ = false;
}

void ScreenRenderer::Update(const ScreenView& view, std::string* out) {
  TakeView(view);
  HideCursorIfAsked(view.cursor_style, out);
  if (!shown_known_) EraseAll(out);
  for (int row = 1; row <= kRows; ++row) DrawRow(row, out);
  ShowCursor(view, out);
}

// The view as cells to compare: blanks by their background alone.
void ScreenRenderer::TakeView(const ScreenView& view) {
  for (int i = 0; i < kColumns * kRows; ++i) {
    const uint8_t glyph = view.cells[i * 2];
    const uint8_t attribute = view.cells[i * 2 + 1];
    wanted_[i] = glyphs_.IsBlank(glyph) ? blank_cells_[attribute] : glyph_cells_[attribute] | glyph;
  }
}

// First, so that a cursor going away is not seen jumping about meanwhile.
void ScreenRenderer::HideCursorIfAsked(CursorStyle style, std::string* out) {
  if (style != CursorStyle::kHidden || (style_known_ && style_ == CursorStyle::kHidden)) return;
  *out += type_.cursor_off;
  style_known_ = true;
  style_ = CursorStyle::kHidden;
}

void ScreenRenderer::ShowCursor(const ScreenView& view, std::string* out) {
  MoveTo(view.cursor_row, view.cursor_column, out);
  const CursorStyle style = view.cursor_style;
  if (style == CursorStyle::kHidden || (style_known_ && style_ == style)) return;
  if (!style_known_ || style_ == CursorStyle::kHidden) *out += type_.cursor_on;
  const std::string shape = terminfo::Expand(type_.cursor_shape, ShapeParameter(style));
  *out += shape;
  shape_sent_ = shape_sent_ || !shape.empty();
  style_known_ = true;
  style_ = style;
}

// The whole screen blank: in black where erasing takes the pen's
// background, else in the terminal's own background (which the cells that
// must be black are then written over).
void ScreenRenderer::EraseAll(std::string* out) {
  shown_known_ = true;
  if (type_.erase_all.empty()) {
    std::fill(std::begin(shown_), std::end(shown_), kUnknownCell);
    return;
  }
  Look erase = pen_.known ? pen_.look : Look{};
  erase.reverse = false;
  if (type_.colours && type_.erases_in_colour) erase.background = kPcAnsiColour[0];
  pen_changes_.Change(erase, &pen_, out);
  *out += type_.erase_all;
  std::fill(std::begin(shown_), std::end(shown_), ErasedCell());
  cursor_ = Cursor{Cursor::kAt, 1, 1};
}

// What an erase leaves: blanks in the pen's background where the type
// erases so, else in the terminal's own.
ScreenRenderer::Cell ScreenRenderer::ErasedCell() const {
  Look blank = BlankLook(pen_.look);
  if (!type_.erases_in_colour) blank.background = kDefaultColour;
  return MakeCell(' ', Encode(blank));
}

void ScreenRenderer::DrawRow(int row, std::string* out) {
  int first = 0, last = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (ShownAt(row, column) == WantedAt(row, column)) continue;
    if (first == 0) first = column;
    last = column;
  }
  if (first == 0) return;
  const int erase_from = ErasableTail(row, last);
  const int draw_to = erase_from > 0 ? erase_from - 1 : last;
  for (int column = first; column <= draw_to;) {
    if (ShownAt(row, column) == WantedAt(row, column)) {
      ++column;
      continue;
    }
    DrawCell(row, column, draw_to, out);
    column = cursor_.state == Cursor::kAt && cursor_.row == row ? cursor_.column : column + 1;
  }
  if (erase_from > 0) EraseFrom(row, erase_from, out);
}

// Where an erase to the end of the line should begin, or 0: the row must end
// in blanks the erase makes (in the pen's background where the type erases
// so, else in the terminal's own), and the cells it blanks must be more than
// the erase costs.
int ScreenRenderer::ErasableTail(int row, int last_changed) const {
  const Cell end = WantedAt(row, kColumns);
  const Look look = LookOfCell(end);
  if (type_.erase_to_end.empty() || GlyphOf(end) != ' ' || look.reverse) return 0;
  if (look.background != kDefaultColour && !type_.erases_in_colour) return 0;
  int tail = kColumns;
  while (tail > 1 && WantedAt(row, tail - 1) == end) --tail;
  if (last_changed < tail) return 0;
  int from = tail;
  while (ShownAt(row, from) == WantedAt(row, from)) ++from;
  if (last_changed - from + 1 <= static_cast<int>(type_.erase_to_end.size())) return 0;
  return from;
}

void ScreenRenderer::EraseFrom(int row, int column, std::string* out) {
  MoveTo(row, column, out);
  Look erase = pen_.known ? pen_.look : Look{};
  erase.reverse = false;
  if (type_.erases_in_colour) erase.background = LookOfCell(WantedAt(row, column)).background;
  pen_changes_.Change(erase, &pen_, out);
  *out += type_.erase_to_end;
  const Cell erased = ErasedCell();
  for (int c = column; c <= kColumns; ++c) ShownAt(row, c) = erased;
}

// Draws the cell at row, column and, where the type can repeat a
// character, the run of cells like it up to last_to_draw.
void ScreenRenderer::DrawCell(int row, int column, int last_to_draw, std::string* out) {
  if (row == kRows && column == kColumns && type_.wraps && !type_.wrap_deferred) {
    DrawBottomRight(out);
    return;
  }
  MoveTo(row, column, out);
  const Cell cell = WantedAt(row, column);
  const uint8_t glyph = GlyphOf(cell);
  PenFor(cell, out);
  const std::string_view bytes = glyphs_.Bytes(glyph);
  if (!type_.repeat.empty() && bytes.size() == 1 && glyph >= 0x20 && glyph < 0x7F) {
    // The last column is never part of a run: what the cursor does there
    // depends on the type's wrapping.
    const int run_end = std::min(last_to_draw, kColumns - 1);
    int run = 1;
    while (column + run <= run_end && WantedAt(row, column + run) == cell) ++run;
    if (run > 1) {
      const std::string repeated = terminfo::Expand(type_.repeat, glyph, run);
      if (!repeated.empty() && repeated.size() < static_cast<size_t>(run)) {
        *out += repeated;
        for (int c = column; c < column + run; ++c) ShownAt(row, c) = cell;
        cursor_.column = column + run;
        return;
      }
    }
  }
  PutGlyph(row, column, out);
}

// Writes the wanted glyph at the cursor, which stands at row, column.
void ScreenRenderer::PutGlyph(int row, int column, std::string* out) {
  const Cell cell = WantedAt(row, column);
  *out += glyphs_.Bytes(GlyphOf(cell));
  ShownAt(row, column) = cell;
  if (column < kColumns) {
    cursor_.column = column + 1;
  } else if (type_.wraps && type_.wrap_deferred) {
    cursor_.state = Cursor::kPastEnd;
  } else {
    // Wrapped to the next row at once, or kept in the last column: a type
    // without the newline glitch stands for terminals of both kinds.
    cursor_.state = Cursor::kUnknown;
  }
}

// The bottom-right cell on a type that wraps at once after the last column:
// written in the column before it, pushed over by a blank inserted there, and
// the cell of that column written again.
void ScreenRenderer::DrawBottomRight(std::string* out) {
  const std::string insert =
      !type_.insert_1.empty() ? type_.insert_1 : terminfo::Expand(type_.insert_by, 1);
  if (insert.empty()) {
    ShownAt(kRows, kColumns) = WantedAt(kRows, kColumns);  // it cannot be written without a scroll
    return;
  }
  const Cell last = WantedAt(kRows, kColumns);
  MoveTo(kRows, kColumns - 1, out);
  PenFor(last, out);
  *out += glyphs_.Bytes(GlyphOf(last));
  cursor_.column = kColumns;
  MoveTo(kRows, kColumns - 1, out);
  *out += insert;
  ShownAt(kRows, kColumns) = last;
  PenFor(WantedAt(kRows, kColumns - 1), out);
  PutGlyph(kRows, kColumns - 1, out);
}

void ScreenRenderer::MoveTo(int row, int column, std::string* out) {
  if (cursor_.state == Cursor::kAt && cursor_.row == row && cursor_.column == column) return;
  const Look& pen = pen_.look;
  if (!type_.moves_in_attributes && pen_.known && (pen.bold || pen.blink || pen.reverse)) {
    pen_changes_.Reset(&pen_, out);
  }
  // Writing the cells in between again, where the pen shows them as they are.
  std::string rewrite;
  bool can_rewrite = cursor_.state == Cursor::kAt && column > cursor_.column &&
                     column - cursor_.column <= kMostRewritten;
  for (int c = cursor_.column; can_rewrite && c < column; ++c) {
    const Cell shown = ShownAt(row, c);
    can_rewrite = shown != kUnknownCell && PenShows(shown);
    rewrite += glyphs_.Bytes(GlyphOf(shown));
  }
  moves_.Append(cursor_, row, column, can_rewrite ? &rewrite : nullptr, out);
  cursor_ = Cursor{Cursor::kAt, row, column};
}

bool ScreenRenderer::PenShows(Cell cell) const {
  if (!pen_.known) return false;
  const Look& pen = pen_.look;
  return cell == MakeCell(GlyphOf(cell), Encode(GlyphOf(cell) == ' ' ? BlankLook(pen) : pen));
}

// A blank needs only the right background: the pen keeps its foreground.
void ScreenRenderer::PenFor(Cell cell, std::string* out) {
  if (PenShows(cell)) return;
  const Look look = LookOfCell(cell);
  if (GlyphOf(cell) != ' ') {
    pen_changes_.Change(look, &pen_, out);
    return;
  }
  Look want = pen_.known ? pen_.look : Look{};
  want.background = look.background;
  want.reverse = look.reverse;
  pen_changes_.Change(want, &pen_, out);
}

}  // namespace console
