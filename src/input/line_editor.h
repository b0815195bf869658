// The line editor: edits one line of text in a coloured field of limit + 1
// cells. The first key typed replaces the text; the usual editing keys change
// it; Enter accepts, Esc gives the initial text back (as passed, not cut).
// Insert or overwrite mode lasts as long as the editor and shows in the cursor's
// shape (line in insert mode, block in overwrite mode). On leaving, the field
// is redrawn on black with the text's markup taking effect, and the cursor is
// left hidden.
#ifndef QUOXCFG_INPUT_LINE_EDITOR_H_
#define QUOXCFG_INPUT_LINE_EDITOR_H_

#include <cstdint>

#include "textutil/string255.h"

namespace input {

// column and row both above 0 place the field there; otherwise it starts at
// the cursor. background 1-7 sets the field colours (foreground's low 8 bits
// to ConsoleSetColour); 0 or below keeps the current colours. A limit outside
// 1-255, or one that would carry the field past column 80 (column 79 on row
// 25), is cut to fit. While editing, every character of the text takes one
// cell, control characters shown as their glyphs. Returns the text at Enter
// (with markup as typed, and the blanks a first-key replacement added), or
// the initial text as passed at Esc.
class LineEditor {
 public:
  textutil::String255 EditLine(int16_t column, int16_t row, int16_t limit, int16_t background,
                               uint16_t foreground, textutil::String255 initial);

  // true (insert) at first; toggled only by Ins, and kept from one edit to
  // the next.
  bool insert_mode() const { return insert_mode_; }

 private:
  bool insert_mode_ = true;
};

}  // namespace input

#endif  // QUOXCFG_INPUT_LINE_EDITOR_H_
