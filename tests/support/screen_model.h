// A terminal for the renderer's tests: it takes the bytes a renderer writes
// and keeps the screen they make, as a terminal of the ANSI family would, and
// says so at once when the bytes do something a renderer must never do (the
// screen scrolls, a cursor move is made from past the end of a row where
// terminals disagree on where the cursor is) or something it does not know.
//
// The way it wraps is chosen: at the last column at once, or with the next
// character only (what terminfo calls the newline glitch), or not at all; so
// that a renderer can be held against every kind a terminal type stands for.
#ifndef QUOXCFG_TESTS_SUPPORT_SCREEN_MODEL_H_
#define QUOXCFG_TESTS_SUPPORT_SCREEN_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class ScreenModel {
 public:
  enum class Wrap { kAtOnce, kWithNextCharacter, kNever };
  // `erase_in_colour`: erasing fills with the pen's background (bce).
  ScreenModel(int columns, int rows, Wrap wrap, bool erase_in_colour);

  // False, with what went wrong and where, at the first fault; the model is
  // then of no more use.
  bool Feed(std::string_view bytes, std::string* fault);

  struct Pen {
    int foreground = -1;  // ANSI 0-15, or -1 for the terminal's own
    int background = -1;
    bool bold = false, blink = false, reverse = false;
  };
  struct Cell {
    char32_t character = U' ';
    Pen pen;  // what it was written or erased with
  };
  // 1-based.
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorShape() const { return cursor_shape_; }  // DECSCUSR's parameter

 private:
  size_t Index(int column, int row) const {
    return static_cast<size_t>((row - 1) * columns_ + (column - 1));
  }
  bool Print(char32_t c);
  bool Control(unsigned char c);
  bool Escape(std::string_view bytes, size_t* at);
  bool ControlSequence(std::string_view bytes, size_t* at);
  bool Sgr(const std::vector<int>& params);
  bool Modes(bool is_private, const std::vector<int>& params, bool on);
  void Erase(int from_column, int to_column, int row);
  bool Fault(std::string what);

  int columns_, rows_;
  Wrap wrap_;
  bool erase_in_colour_;
  std::vector<Cell> cells_;
  int column_ = 1, row_ = 1;
  bool past_end_ = false;  // written in the last column, the wrap still to come
  Pen pen_;
  char32_t last_printed_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  std::string fault_;
};

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_SCREEN_MODEL_H_
