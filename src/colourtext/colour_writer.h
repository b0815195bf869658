// The colour-code writer: every text the program shows goes through here.
// A grave accent and one code character change colours or clear the screen;
// form feed clears, tab advances to the next multiple-of-8 column, and an ANSI
// escape sequence (ESC "[" ... terminator) is collected and handed to the ANSI
// interpreter. Texts are taken by value; the caller's text never changes.
#ifndef QUOXCFG_COLOURTEXT_COLOUR_WRITER_H_
#define QUOXCFG_COLOURTEXT_COLOUR_WRITER_H_

#include "colourtext/ansi_interpreter.h"
#include "textutil/string255.h"

namespace colourtext {

// Renders the text at the cursor; no line end is added.
void WriteColour(textutil::String255 text);
// Renders the text, then ConsoleNewLine.
void WriteColourLine(textutil::String255 text);

// What the screen's sequences keep from one text to the next (the saved
// cursor, the last ANSI colour). There is one screen, so one of it, for the
// run; a test that starts afresh sets it back to {}.
AnsiMemory& ScreenAnsiMemory();

}  // namespace colourtext

#endif  // QUOXCFG_COLOURTEXT_COLOUR_WRITER_H_
