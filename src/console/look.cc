/*
 * Maps PC attribute bytes to looks and builds the bytes that take a pen from one look to the next.
 * Change compares the wanted look with the pen's, appends either a reset with the wanted
 * attributes or just the additions, then the colours that differ, and records the result in the
 * pen. Expanded strings are kept per object, which holds its type by reference, so the type must
 * outlive it and stay unchanged.
 */
#include "console/look.h"

#include "console/terminal.h"
#include "console/terminfo.h"

namespace console {
namespace {

bool Loses(bool from, bool to) { return from && !to; }

}  // namespace

Look LookOf(uint8_t attribute, const TerminalType& type) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  Look look;
  // An attribute the type has no string for is left out, so looks that differ only in it compare
  // equal and cost no output.
  look.blink = (attribute & 0x80) != 0 && !type.blink_on.empty();
  if (type.colours) {
    look.foreground =
        static_cast<int8_t>(kPcAnsiColour[fg & 7] + ((fg & 8) && type.bright_colours ? 8 : 0));
    look.background = static_cast<int8_t>(kPcAnsiColour[bg]);
    look.bold = (fg & 8) && !type.bright_colours && !type.bold_on.empty();
  } else {
    look.bold = (fg & 8) && !type.bold_on.empty();
    look.reverse = bg != 0 && !type.reverse_on.empty();
  }
  return look;
}

// The attributes `to` has, switched on after a reset: with the separate
// strings, or with the one that sets them all at once where that is shorter.
const std::string& PenChanges::ResetTo(const Look& to) {
  // Bold counts 4, blink 2 and reverse 1, so bold with reverse uses slot 5.
  Made& m = reset_to_[to.bold << 2 | to.blink << 1 | to.reverse];
  if (m.made) return m.bytes;
  std::string each = type_.plain;
  if (to.bold) each += type_.bold_on;
  if (to.blink) each += type_.blink_on;
  if (to.reverse) each += type_.reverse_on;
  // sgr's switches: standout, underline, reverse, blink, dim, bold, invisible,
  // protected, alternate character set.
  std::string at_once =
      terminfo::Expand(type_.attributes, 0, 0, to.reverse, to.blink, 0, to.bold, 0, 0, 0);
  m.bytes = !at_once.empty() && at_once.size() < each.size() ? at_once : each;
  m.made = true;
  return m.bytes;
}

// The slot must belong to this one colour and format: once made, its bytes are returned without
// looking at either.
const std::string& PenChanges::Colour(Made* made, const std::string& format, int colour) {
  if (!made->made) {
    made->bytes = terminfo::Expand(format, colour);
    made->made = true;
  }
  return made->bytes;
}

void PenChanges::Change(const Look& to, Pen* pen, std::string* out) {
  Look& from = pen->look;
  if (pen->known && from == to) return;
  // Going back to a default colour also takes a reset, as does a pen in an unknown state.
  const bool reset = !pen->known || Loses(from.bold, to.bold) || Loses(from.blink, to.blink) ||
                     Loses(from.reverse, to.reverse) ||
                     (to.foreground == kDefaultColour && from.foreground != kDefaultColour) ||
                     (to.background == kDefaultColour && from.background != kDefaultColour);
  if (reset) {
    *out += ResetTo(to);
    // The reset drops the colours too, so they become default here and the comparisons below send
    // them again, even if the old look had the same ones.
    from = Look{};
    from.bold = to.bold;
    from.blink = to.blink;
    from.reverse = to.reverse;
  } else {
    if (to.bold && !from.bold) *out += type_.bold_on;
    if (to.blink && !from.blink) *out += type_.blink_on;
    if (to.reverse && !from.reverse) *out += type_.reverse_on;
  }
  // A default colour never gets past this test, since the reset has already made both sides equal;
  // the index is therefore 0-15.
  if (to.foreground != from.foreground) {
    *out += Colour(&foreground_[to.foreground & 15], type_.foreground, to.foreground);
  }
  if (to.background != from.background) {
    *out += Colour(&background_[to.background & 15], type_.background, to.background);
  }
  pen->known = true;
  from = to;
}

void PenChanges::Reset(Pen* pen, std::string* out) {
  *out += type_.plain;
  pen->known = true;
  pen->look = Look{};
}

}  // namespace console
