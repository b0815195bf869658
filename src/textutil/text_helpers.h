// Small operations on String255 values shared by the installer and the line
// editor, and on texts of any length compared as DOS compares names. None
// touches the screen, a file or any state. A blank is character 32 only;
// only a-z are letters for upper-casing.
#ifndef QUOXCFG_TEXTUTIL_TEXT_HELPERS_H_
#define QUOXCFG_TEXTUTIL_TEXT_HELPERS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "textutil/string255.h"

namespace textutil {

// s without its leading and trailing blanks.
String255 TrimSpaces(String255 s);
// Appends blanks while s is shorter than n (compared as signed numbers); an n
// of 0 or below, or not above the length, leaves s unchanged. Never past 255.
void PadRight(String255& s, int32_t n);
// s with every markup pair (a grave accent and the character after it) removed;
// a grave accent in the last position goes by itself.
String255 StripMarkup(String255 s);
// s with a-z replaced by A-Z; every other byte unchanged.
String255 UpperText(String255 s);
// One character upper-cased the same way.
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// Any text (a DOS name, a host name of any length) upper-cased the same way.
std::string UpperString(std::string_view text);
// Any text with A-Z replaced by a-z; every other byte unchanged.
std::string LowerString(std::string_view text);
// A blank or a tab, where a command line or a batch line is split.
inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
// Whether two texts are the same but for the case of a-z, as DOS compares
// names.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace textutil

#endif  // QUOXCFG_TEXTUTIL_TEXT_HELPERS_H_
