/*
 * Executes collected ANSI sequences on the console, choosing the action by the last character.
 * Moves and positions read their numbers straight from the text, while "m" and "J" feed each
 * parameter to ApplyAnsiAttribute and then settle the colours in CloseAttributeList. The list
 * flags last for one sequence, blink and bright for the interpreter's life, and the saved cursor
 * and last foreground live in the caller's AnsiMemory, which must outlive the interpreter.
 */
#include "colourtext/ansi_interpreter.h"

#include <string_view>

#include "console/console.h"

namespace colourtext {
namespace {

// The sequence text is read with 1-based positions; a position outside it
// reads as character 0, which is no digit, so no rule ever reads past the end.
unsigned char CharAt(const textutil::String255& s, int position) {
  if (position < 1 || static_cast<size_t>(position) > s.size()) return 0;
  return s[static_cast<size_t>(position) - 1];
}

bool IsDigitAt(const textutil::String255& s, int position) {
  unsigned char c = CharAt(s, position);
  return c >= '0' && c <= '9';
}

// One or two digits at `position`; `digits` tells how many were taken.
int ReadNumber(const textutil::String255& s, int position, int* digits) {
  // Callers must have checked that a digit stands here; anything else would give a meaningless
  // value.
  int value = CharAt(s, position) - '0';
  *digits = 1;
  if (IsDigitAt(s, position + 1)) {
    value = value * 10 + (CharAt(s, position + 1) - '0');
    *digits = 2;
  }
  return value;
}

int CountAtStart(const textutil::String255& s) {
  // Position 2 follows the "[". A missing count means 1, but a written 0 stays 0, and "[123C"
  // moves by 12.
  if (!IsDigitAt(s, 2)) return 1;
  int digits = 0;
  return ReadNumber(s, 2, &digits);
}

// A move that would leave the screen is dropped, not cut to the edge.
void MoveCursor(unsigned char final_char, int n) {
  int column = console::ConsoleColumn();
  int row = console::ConsoleRow();
  switch (final_char) {
    case 'A':
      if (row - n >= 1) console::ConsoleGoto(column, row - n);
      break;
    case 'B':
      if (row + n <= console::kRows) console::ConsoleGoto(column, row + n);
      break;
    case 'C':
      if (column + n <= console::kColumns) console::ConsoleGoto(column + n, row);
      break;
    case 'D':
      if (column - n >= 1) console::ConsoleGoto(column - n, row);
      break;
  }
}

// Row first, then exactly one separator character, then the column.
void PositionCursor(const textutil::String255& s) {
  int row = 1;
  int column_at = 3;
  if (IsDigitAt(s, 2)) {
    int digits = 0;
    row = ReadNumber(s, 2, &digits);
    // For "[5;7H" this is 2 + 1 + 1 = 4, the place of the 7. Without a row, as in "[;5H", the
    // column is looked for at 3.
    column_at = 2 + digits + 1;
  }
  int column = 1;
  int final_at = static_cast<int>(s.size());
  if (column_at < final_at && IsDigitAt(s, column_at)) {
    int digits = 0;
    column = ReadNumber(s, column_at, &digits);
  }
  // The range is not checked here: "[99;99H" relies on ConsoleGoto leaving the cursor where it is.
  console::ConsoleGoto(column, row);
}

}  // namespace

void AnsiInterpreter::CloseAttributeList() {
  if (list_.reset_seen && !list_.foreground_given) {
    memory_.last_foreground = 7;
    // Bright wins over blink, so "[0;1;5m" gives a steady 15; 135 is colour 7 plus 128 for blink.
    console::ConsoleSetColour(bright_on_ ? 15 : blink_on_ ? 135 : 7);
    if (!list_.background_given) console::ConsoleSetBackground(0);
  }
  if (list_.reset_seen && list_.foreground_given && !list_.background_given)
    console::ConsoleSetBackground(0);
  // Lists that did nothing, such as "[m", end up here too: after "[31m" it sets bright colour 12.
  if (!list_.reset_seen && (!list_.attribute_handled || (bright_on_ && !list_.foreground_given))) {
    console::ConsoleSetColour(kAnsiBrightColour[memory_.last_foreground]);
  }
}

// Every character that is not a digit separates parameters; at most two
// digits make one number.
void AnsiInterpreter::RunAttributeList(const textutil::String255& s) {
  int final_at = static_cast<int>(s.size());
  int p = 2;
  do {
    if (IsDigitAt(s, p)) {
      int n = CharAt(s, p) - '0';
      ++p;
      if (IsDigitAt(s, p)) n = n * 10 + (CharAt(s, p) - '0');
      ApplyAnsiAttribute(static_cast<int16_t>(n));
    }
    // Steps over the second digit or the separator. "[100m" therefore reads as 10 and then 0,
    // which is a reset.
    ++p;
  } while (p < final_at);
  CloseAttributeList();
  list_ = {};
}

void AnsiInterpreter::ApplyAnsiAttribute(int16_t n) {
  if (n == 0) {
    list_.attribute_handled = list_.reset_seen = true;
    blink_on_ = bright_on_ = false;
  } else if (n == 1) {
    // attribute_handled stays unset, so that a lone "[1m" brightens the last foreground when the
    // list closes.
    bright_on_ = true;
  } else if (n == 2) {
    console::ConsoleClear();
    list_.attribute_handled = true;
  } else if (n == 5) {
    blink_on_ = true;
    list_.attribute_handled = true;
  } else if (n >= 30 && n <= 37) {
    int k = n - 30;
    list_.attribute_handled = list_.foreground_given = true;
    memory_.last_foreground = static_cast<int16_t>(k);
    // Only a bright or blink seen before this parameter counts: "[1;31m" gives 12, "[31;1m" gives
    // 4.
    int colour = bright_on_ ? kAnsiBrightColour[k] : kAnsiNormalColour[k];
    console::ConsoleSetColour(colour + (blink_on_ ? 128 : 0));
  } else if (n >= 40 && n <= 47) {
    list_.attribute_handled = list_.background_given = true;
    console::ConsoleSetBackground(kAnsiNormalColour[n - 40]);
  }
}

void AnsiInterpreter::RunAnsiSequence(const textutil::String255& sequence) {
  // An empty sequence has no last character to read.
  if (sequence.empty()) return;
  unsigned char final_char = sequence[sequence.size() - 1];
  switch (final_char) {
    case 'K':
    case 'k':
      console::ConsoleClearEol();
      break;
    case 'u':
      console::ConsoleGoto(memory_.saved_column, memory_.saved_row);
      break;
    case 's':
      memory_.saved_column = static_cast<int16_t>(console::ConsoleColumn());
      memory_.saved_row = static_cast<int16_t>(console::ConsoleRow());
      break;
    case 'm':
    case 'J':
      RunAttributeList(sequence);
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MoveCursor(final_char, CountAtStart(sequence));
      break;
    case 'H':
    case 'f':
      PositionCursor(sequence);
      break;
    default:
      console::ConsoleWrite(std::string_view(sequence));
      console::ConsoleNewLine();
      break;
  }
}

}  // namespace colourtext
