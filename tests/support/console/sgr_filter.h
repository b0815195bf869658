// Leaves out of the bytes bound for a terminal each attribute sequence (SGR,
// "ESC [ ... m") that would change nothing there. The terminal tests hold the
// program's output against it: where it leaves something out, the program
// sent an attribute change that changed nothing.
//
// It follows the terminal's attributes through the sequences it is given, as
// ECMA-48 defines them (bold, faint, italic, underline, blink, reverse,
// invisible, crossed out, the 16 and 256 colours and the defaults, and the
// primary font). A sequence it does not understand, and anything else that
// may change the attributes (restoring the cursor, a reset of the terminal,
// leaving the alternate screen), makes it forget them until a full reset
// tells them again; it then leaves everything in. Nothing but whole SGR
// sequences is ever left out, and nothing is added or reordered.
#ifndef QUOXCFG_TESTS_SUPPORT_CONSOLE_SGR_FILTER_H_
#define QUOXCFG_TESTS_SUPPORT_CONSOLE_SGR_FILTER_H_

#include <array>
#include <string>
#include <string_view>

namespace console {

class SgrFilter {
 public:
  SgrFilter() { Forget(); }

  // The terminal's attributes are unknown from here on (another program may
  // have written to it).
  void Forget();

  // `bytes` as they go to the terminal, less the sequences that change
  // nothing; the attributes are followed on into the next call.
  std::string Filter(std::string_view bytes);

  // The fields of the attributes, each unknown or a value.
  enum Field {
    kForeground,
    kBackground,
    kBold,
    kFaint,
    kItalic,
    kUnderline,
    kBlink,
    kReverse,
    kInvisible,
    kCrossedOut,
    kFont,
    kFieldCount
  };
  using State = std::array<int, kFieldCount>;

 private:
  size_t CopyEscape(std::string_view bytes, size_t at, std::string* out);
  size_t CopyControlSequence(std::string_view bytes, size_t at, std::string* out);

  State state_;
};

}  // namespace console

#endif  // QUOXCFG_TESTS_SUPPORT_CONSOLE_SGR_FILTER_H_
