// The terminal database, through the terminfo library: the one place that
// includes <term.h>, whose capability macros would clash with ordinary
// names anywhere else.
#ifndef QUOXCFG_CONSOLE_TERMINFO_H_
#define QUOXCFG_CONSOLE_TERMINFO_H_

#include <string>
#include <string_view>

namespace console::terminfo {

// Reads the entry of terminal type `name` (nullptr: $TERM) for the terminal
// on `fd` (-1 for none); the other calls answer from it until the next
// Load. Only entries this user may trust are read (terminal_database.h).
// Returns false, with the reason in *problem, when there is no such entry.
bool Load(const char* name, int fd, std::string* problem);

// A string capability as the terminal is to get it: without padding ("$<5>"),
// which only asks for a delay no terminal of today needs. Empty when the type
// lacks it.
std::string String(const char* capability);
// A string capability as it stands, parameters unexpanded (for Expand).
std::string Format(const char* capability);
bool Flag(const char* capability);
// A number, or -1 when the type lacks it.
int Number(const char* capability);

// Whether a parameterised capability takes numbers only, as the program
// passes them: a format that reads a parameter as a string (%s, %l) would
// make the library read memory at the number's address.
bool TakesNumbersOnly(std::string_view format);

// A parameterised capability with its parameters put in, padding left out;
// empty for an empty format. Works on any format, whichever entry is loaded.
std::string Expand(const std::string& format, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0,
                   int p5 = 0, int p6 = 0, int p7 = 0, int p8 = 0, int p9 = 0);

}  // namespace console::terminfo

#endif  // QUOXCFG_CONSOLE_TERMINFO_H_
