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

// What the sequences of one text leave for the texts after it.
struct AnsiMemory {
  int16_t saved_column = 0;  // where "[s" saved the cursor; 0 before any save
  int16_t saved_row = 0;
  int16_t last_foreground = 0;  // the ANSI colour number 0-7 a "3x" parameter last set
};

// Runs the sequences of one text. Blink and bold start off with each
// interpreter (the writer makes one per text) and last until it is done or
// cleared; `memory` outlives it.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(AnsiMemory& memory) : memory_(memory) {}

  void RunAnsiSequence(const textutil::String255& sequence);
  // One parameter of an attribute list ("m" or "J").
  void ApplyAnsiAttribute(int16_t n);
  // The writer clears these on its clear-screen code and when it gives up
  // a sequence.
  void ClearBlinkAndBright() { blink_on_ = bright_on_ = false; }

 private:
  void RunAttributeList(const textutil::String255& s);
  void CloseAttributeList();

  AnsiMemory& memory_;
  bool blink_on_ = false;
  bool bright_on_ = false;
  // What the attribute list being run has set so far; cleared after it.
  struct ListFlags {
    bool reset_seen = false;
    bool attribute_handled = false;
    bool foreground_given = false;
    bool background_given = false;
  } list_;
};

}  // namespace colourtext

#endif  // QUOXCFG_COLOURTEXT_ANSI_INTERPRETER_H_
