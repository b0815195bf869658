// The ANSI sequence interpreter: executes one collected sequence ("[" first,
// the terminator last, no ESC): cursor moves, position, save/restore, clear to
// end of line, clear screen, and colour attributes mapped onto the console.
#ifndef QUOXCFG_COLOURTEXT_ANSI_INTERPRETER_H_
#define QUOXCFG_COLOURTEXT_ANSI_INTERPRETER_H_

#include <cstdint>

#include "console/terminal.h"
#include "textutil/string255.h"

namespace colourtext {

inline constexpr const uint16_t (&kAnsiNormalColour)[8] = console::kPcAnsiColour;
inline constexpr uint16_t kAnsiBrightColour[8] = {8, 12, 10, 14, 9, 13, 11, 15};

void RunAnsiSequence(const textutil::String255& sequence);
void ApplyAnsiAttribute(int16_t n);

// The interpreter's state that lives for the whole run.
struct AnsiState {
  bool blink_on;
  bool bright_on;
  int16_t saved_column;
  int16_t saved_row;
  int16_t last_foreground;
};
AnsiState CurrentAnsiState();
// The writer clears these at the start of every text, on its clear-screen
// code and when it gives up a sequence.
void ClearBlinkAndBright();
void ResetAnsiState();

}  // namespace colourtext

#endif  // QUOXCFG_COLOURTEXT_ANSI_INTERPRETER_H_
