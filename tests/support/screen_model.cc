/*
 * Interprets a terminal's byte stream and applies it to a grid of character cells. Feed splits the
 * bytes into escapes, control characters and UTF-8 text and hands each piece to a handler that
 * updates the shared cursor, pen and cells. A handler that meets something unacceptable returns
 * false through Fault, which keeps the message; Feed then adds the byte position and stops.
 * Cursor, pen and cells carry over from one Feed to the next, but a half-read sequence does not,
 * so each chunk must end on a whole escape or character.
 */
#include "screen_model.h"

#include "textutil/cp437.h"

namespace testing_support {
namespace {

constexpr char kEscape = '\x1b';

// An absent parameter and a 0 both give `otherwise`: "ESC [ ; 5 H" is parsed to {0, 5} and so
// means row 1, column 5.
int Param(const std::vector<int>& params, size_t i, int otherwise) {
  return i < params.size() && params[i] > 0 ? params[i] : otherwise;
}

}  // namespace

ScreenModel::ScreenModel(int columns, int rows, Wrap wrap, bool erase_in_colour)
    : columns_(columns),
      rows_(rows),
      wrap_(wrap),
      erase_in_colour_(erase_in_colour),
      cells_(static_cast<size_t>(columns * rows)) {}

// Returns false each time, so that a handler can end with `return Fault(...)`. The message takes
// the cursor as it stands at that moment.
bool ScreenModel::Fault(std::string what) {
  fault_ = what + " (cursor at row " + std::to_string(row_) + ", column " +
           std::to_string(column_) + (past_end_ ? ", past the end" : "") + ")";
  return false;
}

bool ScreenModel::Feed(std::string_view bytes, std::string* fault) {
  size_t at = 0;
  while (at < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    bool ok = true;
    if (c == kEscape) {
      ok = Escape(bytes, &at);
    } else if (c < 0x20 || c == 0x7F) {
      ok = Control(c);
      ++at;
    } else {
      // DecodeUtf8 advances `at` itself, while the control branch has to step over its single
      // byte.
      long cp = textutil::DecodeUtf8(bytes, &at);
      ok = cp >= 0 ? Print(static_cast<char32_t>(cp)) : Fault("malformed UTF-8");
    }
    if (!ok) {
      *fault = fault_ + " at byte " + std::to_string(at) + " of " + std::to_string(bytes.size());
      return false;
    }
  }
  return true;
}

bool ScreenModel::Print(char32_t c) {
  // A wrap put off at the last column is carried out here. With 80 columns the 80th character
  // leaves column_ at 80 with past_end_ set, and the 81st goes to column 1 of the next row.
  if (past_end_) {
    past_end_ = false;
    if (row_ == rows_) return Fault("the screen scrolled: a character after the last cell");
    column_ = 1;
    ++row_;
  }
  Cell& cell = cells_[Index(column_, row_)];
  cell.character = c;
  cell.pen = pen_;
  last_printed_ = c;
  // With Wrap::kNever no branch runs at the last column, so the cursor stays there and the next
  // character overwrites that cell.
  if (column_ < columns_) {
    ++column_;
  } else if (wrap_ == Wrap::kWithNextCharacter) {
    past_end_ = true;
  } else if (wrap_ == Wrap::kAtOnce) {
    if (row_ == rows_) return Fault("the screen scrolled: the last cell written");
    column_ = 1;
    ++row_;
  }
  return true;
}

bool ScreenModel::Control(unsigned char c) {
  switch (c) {
    case '\r':
      column_ = 1;
      past_end_ = false;
      return true;
    case '\n':
      if (past_end_) return Fault("a line feed from past the end of a row");
      if (row_ == rows_) return Fault("the screen scrolled: a line feed on the last row");
      // Moves down and keeps the column; getting to column 1 takes a '\r' as well.
      ++row_;
      return true;
    case '\b':
      if (past_end_) return Fault("a backspace from past the end of a row");
      if (column_ > 1) --column_;
      return true;
    case 0x07:  // the bell
    case 0x0F:  // the primary character set
      return true;
    default:
      return Fault("control character " + std::to_string(c));
  }
}

bool ScreenModel::Escape(std::string_view bytes, size_t* at) {
  if (*at + 1 >= bytes.size()) return Fault("an escape cut short");
  const char kind = bytes[*at + 1];
  if (kind == '[') return ControlSequence(bytes, at);
  *at += 2;
  switch (kind) {
    case '(':  // a character set: only the ASCII one is expected
      if (*at >= bytes.size() || bytes[*at] != 'B') return Fault("a character set other than B");
      ++*at;
      return true;
    case '=':
    case '>':  // the keypad's modes
      return true;
    case 'M':  // up one row, scrolling at the top
      if (past_end_) return Fault("a reverse index from past the end");
      if (row_ == 1) return Fault("the screen scrolled: a reverse index on the first row");
      --row_;
      return true;
    default:
      return Fault(std::string("escape ") + kind);
  }
}

bool ScreenModel::ControlSequence(std::string_view bytes, size_t* at) {
  size_t p = *at + 2;
  const bool is_private = p < bytes.size() && bytes[p] == '?';
  if (is_private) ++p;
  std::vector<int> params;
  int value = 0;
  bool any = false;
  for (; p < bytes.size() && ((bytes[p] >= '0' && bytes[p] <= '9') || bytes[p] == ';'); ++p) {
    if (bytes[p] == ';') {
      params.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (bytes[p] - '0');
      any = true;
    }
  }
  // Keeps an empty last parameter as 0 but leaves a bare sequence without any: "5;" gives {5, 0},
  // while "ESC [ m" gives an empty list, which Sgr takes as a reset.
  if (any || !params.empty()) params.push_back(any ? value : 0);
  std::string intermediates;
  for (; p < bytes.size() && bytes[p] >= 0x20 && bytes[p] <= 0x2F; ++p) intermediates += bytes[p];
  if (p >= bytes.size()) return Fault("a control sequence cut short");
  const char final_byte = bytes[p];
  *at = p + 1;
  // Has to come before the refusal of intermediates, since the space before the 'q' is one.
  if (intermediates == " " && final_byte == 'q') {
    cursor_shape_ = Param(params, 0, 0);
    return true;
  }
  if (!intermediates.empty()) return Fault("intermediates in a control sequence");
  if (final_byte == 'h' || final_byte == 'l') return Modes(is_private, params, final_byte == 'h');
  if (is_private && final_byte == 'c') return true;  // the Linux console's cursor size
  if (is_private) return Fault(std::string("private sequence ") + final_byte);
  const int n = Param(params, 0, 1);
  // 'H' is not in this list because it sets both row and column and clears past_end_, so its
  // result does not depend on where the cursor was.
  const bool relative = std::string_view("ABCDGdKX@b").find(final_byte) != std::string_view::npos;
  if (relative && past_end_) return Fault(std::string("a move from past the end: ") + final_byte);
  switch (final_byte) {
    case 'H':
      row_ = std::min(Param(params, 0, 1), rows_);
      column_ = std::min(Param(params, 1, 1), columns_);
      past_end_ = false;
      return true;
    case 'A':
      row_ = std::max(1, row_ - n);
      return true;
    case 'B':
      row_ = std::min(rows_, row_ + n);
      return true;
    case 'C':
      column_ = std::min(columns_, column_ + n);
      return true;
    case 'D':
      column_ = std::max(1, column_ - n);
      return true;
    case 'G':
      column_ = std::min(columns_, n);
      return true;
    case 'd':
      row_ = std::min(rows_, n);
      return true;
    case 'K':
      // `n` would not do here: it turns a missing parameter into 1, but for an erase a missing one
      // means 0, from the cursor to the end.
      if (Param(params, 0, 0) != 0) return Fault("an erase of a line other than to its end");
      Erase(column_, columns_, row_);
      return true;
    case 'J':
      if (Param(params, 0, 0) == 2) {
        for (int row = 1; row <= rows_; ++row) Erase(1, columns_, row);
        return true;
      }
      if (Param(params, 0, 0) != 0) return Fault("an erase of a part of the screen");
      Erase(column_, columns_, row_);
      for (int row = row_ + 1; row <= rows_; ++row) Erase(1, columns_, row);
      return true;
    case 'X':
      // Cut off at the row's end, and the cursor stays put: at column 78 of 80 with n = 5, columns
      // 78 to 80 are blanked.
      Erase(column_, std::min(columns_, column_ + n - 1), row_);
      return true;
    case '@':
      // Goes from right to left so that each cell is copied before it is overwritten. With 10
      // columns, the cursor at 4 and n = 2, column 10 takes 8, down to 6 taking 4, and then 5 and
      // 4 are blanked.
      for (int c = columns_; c >= column_; --c) {
        if (c - n >= column_) {
          cells_[Index(c, row_)] = cells_[Index(c - n, row_)];
        } else {
          Erase(c, c, row_);
        }
      }
      return true;
    case 'b':
      if (last_printed_ == 0) return Fault("a repeat with nothing printed before");
      // Goes through Print, so repeats wrap and fault as typed characters do, and they take the
      // current pen, not the one the character was first printed with.
      for (int i = 0; i < n; ++i) {
        if (!Print(last_printed_)) return false;
      }
      return true;
    case 'm':
      return Sgr(params);
    case 't':  // the window title's stack
      return true;
    default:
      return Fault(std::string("control sequence ") + final_byte);
  }
}

bool ScreenModel::Modes(bool is_private, const std::vector<int>& params, bool on) {
  // One sequence may set several modes; they are applied in order up to the first unknown one.
  for (int mode : params) {
    if (is_private && mode == 25) {
      cursor_visible_ = on;
    } else if (is_private && (mode == 1049 || mode == 1 || mode == 12)) {
      // the alternate screen (this model has one screen), the cursor keys, blinking
    } else if (!is_private && mode == 34) {
      // screen's very visible cursor
    } else {
      return Fault("mode " + std::to_string(mode) + (on ? " set" : " reset"));
    }
  }
  return true;
}

bool ScreenModel::Sgr(const std::vector<int>& params) {
  if (params.empty()) pen_ = Pen{};
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen_ = Pen{};
    } else if (p == 1 || p == 22) {
      pen_.bold = p == 1;
    } else if (p == 5 || p == 25) {
      pen_.blink = p == 5;
    } else if (p == 7 || p == 27) {
      pen_.reverse = p == 7;
    } else if (p == 10) {
      // the primary font
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      // The last digit is the colour and the 90s add 8 for the bright half: 34 gives 4, 97 gives
      // 15.
      pen_.foreground = p % 10 + (p >= 90 ? 8 : 0);
    } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
      pen_.background = p % 10 + (p >= 100 ? 8 : 0);
    } else if (p == 39 || p == 49) {
      (p == 39 ? pen_.foreground : pen_.background) = -1;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen_.foreground : pen_.background) = params[i + 2];
      // Steps over the 5 and the colour number, or the loop would read them as attributes of their
      // own, the 5 as blink.
      i += 2;
    } else {
      return Fault("attribute " + std::to_string(p));
    }
  }
  return true;
}

void ScreenModel::Erase(int from_column, int to_column, int row) {
  Cell blank;
  // Just the background is taken from the pen; an erased cell has no bold, blink, reverse or
  // foreground colour.
  if (erase_in_colour_) blank.pen.background = pen_.background;
  for (int c = from_column; c <= to_column; ++c) cells_[Index(c, row)] = blank;
}

}  // namespace testing_support
