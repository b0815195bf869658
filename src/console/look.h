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

// A look in 13 bits, for comparing cells quickly.
using LookCode = uint16_t;
constexpr LookCode Encode(const Look& look) {
  return static_cast<LookCode>((look.foreground + 1) | (look.background + 1) << 5 |
                               look.bold << 10 | look.blink << 11 | look.reverse << 12);
}
constexpr Look Decode(LookCode code) {
  Look look;
  look.foreground = static_cast<int8_t>((code & 0x1F) - 1);
  look.background = static_cast<int8_t>(((code >> 5) & 0x1F) - 1);
  look.bold = (code >> 10) & 1;
  look.blink = (code >> 11) & 1;
  look.reverse = (code >> 12) & 1;
  return look;
}

// What a PC attribute looks like on `type`: its colours (the bright ones as
// colours 8-15 or as bold); without colours, bold for the bright foregrounds
// and reverse video for any background. Blink where the type can blink.
Look LookOf(uint8_t attribute, const TerminalType& type);

// A blank shows only its background (and reverse video): two blanks look the
// same when these looks are equal.
inline Look BlankLook(Look look) {
  Look blank;
  blank.background = look.background;
  blank.reverse = look.reverse;
  return blank;
}

// The terminal's pen as far as it is known.
struct Pen {
  bool known = false;
  Look look;
};

// The type's strings that change the pen; those with parameters are made
// once each, when first needed.
class PenChanges {
 public:
  explicit PenChanges(const TerminalType& type) : type_(type) {}

  // Appends to *out what takes `pen` to `to`, and makes `pen` that look.
  // Nothing when it is already; a reset first when an attribute must go (a
  // type can only turn attributes on, and all of them off).
  void Change(const Look& to, Pen* pen, std::string* out);
  // Appends a reset of every attribute and colour; the pen is then plain.
  void Reset(Pen* pen, std::string* out);

 private:
  struct Made {
    bool made = false;
    std::string bytes;
  };
  const std::string& ResetTo(const Look& to);
  const std::string& Colour(Made* made, const std::string& format, int colour);

  const TerminalType& type_;
  Made reset_to_[8];  // by bold, blink, reverse
  Made foreground_[16], background_[16];
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_LOOK_H_
