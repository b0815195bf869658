// What each byte of the screen shows as on the terminal: its code page 437
// glyph in the locale's character set (UTF-8 in a UTF-8 locale). Where the
// locale cannot show a glyph in one column, ASCII stays as it is and the rest
// becomes '?'.
#ifndef QUOXCFG_CONSOLE_GLYPH_TABLE_H_
#define QUOXCFG_CONSOLE_GLYPH_TABLE_H_

#include <cstdint>
#include <string_view>

namespace console {

// Each byte's glyph is worked out when first asked for (a screen shows a few
// dozen of the 256), in the locale of LC_CTYPE as it is then.
class GlyphTable {
 public:
  std::string_view Bytes(uint8_t byte) {
    if (!made_[byte]) Make(byte);
    return std::string_view(bytes_[byte], length_[byte]);
  }
  // Whether the byte shows as a blank (a space, or a no-break space).
  bool IsBlank(uint8_t byte) {
    if (!made_[byte]) Make(byte);
    return blank_[byte];
  }

 private:
  void Make(uint8_t byte);

  bool made_[256] = {};
  char bytes_[256][8];
  uint8_t length_[256];
  bool blank_[256];
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_GLYPH_TABLE_H_
