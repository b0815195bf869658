// How text shows on a terminal type: a look is what the terminal's pen
// draws with (its colours and attributes), and every cell on the screen has
// the look of the pen it was written with. The PC's attribute byte becomes a
// look here, and the strings that take the pen from one look to another are
// the type's own.
#ifndef QUOXCFG_CONSOLE_LOOK_H_
#define QUOXCFG_CONSOLE_LOOK_H_

#include <cstdint>
#include <string>

#include "console/terminal_type.h"

namespace console {

inline constexpr int8_t kDefaultColour = -1;  // the terminal's own colour

struct Look {
  int8_t foreground = kDefaultColour;  // ANSI colour 0-15
  int8_t background = kDefaultColour;  // ANSI colour 0-7
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};

// What a PC attribute looks like on `type`: its colours (the bright ones as
// colours 8-15 or as bold); without colours, bold for the bright foregrounds
// and reverse video for any background. Blink where the type can blink.
Look LookOf(uint8_t attribute, const TerminalType& type);

// A blank shows only its background (and reverse video): two blanks look the
// same when these looks are equal.
Look BlankLook(Look look);

// The terminal's pen as far as it is known.
struct Pen {
  bool known = false;
  Look look;
};

// Appends to *out the type's strings that take `pen` to `to`, and makes `pen`
// that look. Nothing when it is already; a reset first when an attribute must
// go (the type can only turn attributes on, and all of them off).
void ChangePen(const TerminalType& type, const Look& to, Pen* pen, std::string* out);

// Appends a reset of every attribute and colour; the pen is then plain.
void ResetPen(const TerminalType& type, Pen* pen, std::string* out);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_LOOK_H_
