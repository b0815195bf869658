// The cheapest way a terminal type has to move the cursor from one cell to
// another: among its absolute, row, column and relative moves, a carriage
// return, and writing the cells in between again, the shortest string.
// The parameterised strings are made once each, when first needed.
#ifndef QUOXCFG_CONSOLE_CURSOR_MOVES_H_
#define QUOXCFG_CONSOLE_CURSOR_MOVES_H_

#include <optional>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "console/terminal_type.h"

namespace console {

// Where the terminal's cursor is, as far as the program knows. Rows and
// columns are 1-based, within the 80x25 screen.
struct Cursor {
  enum State {
    kUnknown,
    kAt,       // at row, column
    kPastEnd,  // in row, past its last column, waiting to wrap: only a return is sure
  };
  State state = kUnknown;
  int row = 0;
  int column = 0;
};

class CursorMoves {
 public:
  explicit CursorMoves(const TerminalType& type);

  // Appends the shortest move from `from` to row, column. `rewrite`, when
  // not null, holds the bytes that write the cells of that row from
  // from.column up to the target again as they are: one more way right.
  void Append(const Cursor& from, int row, int column, const std::string* rewrite,
              std::string* out);

 private:
  struct Made {
    bool made = false;
    std::string bytes;
  };
  const std::string& Expanded(std::vector<Made>& cache, size_t index, const std::string& format,
                              int p1, int p2 = 0);
  std::optional<std::string> Vertical(int from_row, int to_row);
  std::optional<std::string> Horizontal(int from_column, int to_column, const std::string* rewrite);

  const TerminalType& type_;
  std::vector<Made> go_to_, to_column_, to_row_, up_, down_, left_, right_;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_CURSOR_MOVES_H_
