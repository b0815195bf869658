// What the program takes of a terminal type's entry in the terminal database:
// the strings that move the cursor, erase, set the attributes and the modes,
// how the type wraps at the last column, its colours and its keys. Read
// once at start; everything that draws works from this copy.
#ifndef QUOXCFG_CONSOLE_TERMINAL_TYPE_H_
#define QUOXCFG_CONSOLE_TERMINAL_TYPE_H_

#include <string>

#include "console/key_decoder.h"

namespace console {

struct TerminalType {
  // Strings as they go to the terminal; empty where the type has none.
  std::string alternate_on, alternate_off;           // the alternate screen (smcup, rmcup)
  std::string keypad_on, keypad_off;                 // keypad transmit mode (smkx, rmkx)
  std::string cursor_off, cursor_on;                 // civis, cnorm
  std::string plain, bold_on, blink_on, reverse_on;  // sgr0, bold, blink, rev
  std::string erase_all;                             // clear: the whole screen, cursor home
  std::string erase_to_end;                          // el: from the cursor to the end of its line
  std::string go_home;                               // home
  std::string go_column_1;                           // cr
  std::string up_1, down_1, left_1, right_1;         // cuu1, cud1, cub1, cuf1
  std::string insert_1;                              // ich1: a blank cell in at the cursor
  std::string beep;                                  // bel

  // Formats with parameters (terminfo::Expand); empty where the type has none.
  std::string go_to;                              // cup: row, column (0-based)
  std::string go_to_column, go_to_row;            // hpa, vpa
  std::string up_by, down_by, left_by, right_by;  // cuu, cud, cub, cuf
  std::string insert_by;                          // ich
  std::string repeat;                             // rep: a character, how many times
  std::string foreground, background;             // setaf, setab
  std::string attributes;                         // sgr: the nine attribute switches at once
  std::string cursor_shape;                       // Ss: DECSCUSR

  bool wraps = false;                // am: writing the last column moves to the next line
  bool wrap_deferred = false;        // xenl: ... only with the next character written
  bool erases_in_colour = false;     // bce: erasing fills with the current background
  bool moves_in_attributes = false;  // msgr: the cursor may move with attributes on

  bool colours = false;         // setaf, setab and at least 8 colours
  bool bright_colours = false;  // colours 8-15 of their own (else bright is bold)

  TerminalKeys keys;
};

// The type named by $TERM, for the terminal on `fd`. False, with a sentence
// for the operator in *problem, when the type is unknown or cannot address
// the cursor (the screen would come out as one long jumble).
bool LoadTerminalType(int fd, TerminalType* type, std::string* problem);

// The same for a type given by name, for no terminal in particular: for
// tests and benchmarks.
bool LoadNamedTerminalType(const char* name, TerminalType* type, std::string* problem);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_TERMINAL_TYPE_H_
