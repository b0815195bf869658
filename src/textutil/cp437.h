// Code page 437: the PC's character set, as Unicode.
#ifndef QUOXCFG_TEXTUTIL_CP437_H_
#define QUOXCFG_TEXTUTIL_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace textutil {

// The glyph the PC shows for each byte in text mode (0 shows as a blank,
// 1 as a smiling face, ... 251 as the square root sign).
char32_t Cp437Glyph(uint8_t byte);
// The byte whose glyph (or, below 128, whose ASCII value) is `code_point`, or
// -1 when code page 437 has no such character.
int Cp437FromUnicode(char32_t code_point);

// The glyph of `byte` in UTF-8, for showing it on a terminal.
std::string Cp437GlyphUtf8(uint8_t byte);
// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t code_point, std::string* out);
// The code point that starts at text[*pos], moving *pos past it; -1 for
// malformed UTF-8 (or a character cut off at the end of `text`).
long DecodeUtf8(std::string_view text, size_t* pos);
// How many bytes the UTF-8 character with this first byte has; 0 when no
// character starts with it.
int Utf8Length(uint8_t lead);

// Text read from a file, as the screen shows it, for a line printed on a
// terminal: every byte its code page 437 glyph (control characters as the
// PC's symbols), so that nothing a file holds reaches the terminal as a
// control sequence.
std::string VisibleText(std::string_view cp437_text);
// The same for a host name or message in UTF-8: control characters, and
// bytes that are no UTF-8, as their code page 437 glyphs; C1 controls (which
// some terminals obey) as the replacement character; the rest as it is.
std::string VisibleHostText(std::string_view utf8_text);
// A DOS name and where it leads on the host, as messages show them:
// "C:\LORD\GONE.BAT (/srv/dos/c/LORD/GONE.BAT)", or the DOS name alone when
// the host path is empty (it leads nowhere).
std::string VisibleNames(std::string_view dos_name, std::string_view host_path);

// File names: bytes below 128 are ASCII (control characters included), bytes
// from 128 on are their code page 437 letters. Returns false (and leaves
// `out` unspecified) when the UTF-8 text is malformed or has no CP 437 form.
std::string NameToUtf8(std::string_view cp437_name);
bool NameFromUtf8(std::string_view utf8_name, std::string* cp437_name);

}  // namespace textutil

#endif  // QUOXCFG_TEXTUTIL_CP437_H_
