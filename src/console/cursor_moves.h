// The cheapest way a terminal type has to move the cursor from one cell to
// another: among its absolute, row, column and relative moves, a carriage
// return, and writing the cells in between again, the shortest string.
// The parameterised strings are made once each, when first needed.
#ifndef QUOXCFG_CONSOLE_CURSOR_MOVES_H_
#define QUOXCFG_CONSOLE_CURSOR_MOVES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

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
  class Shortest;
  static void OfferIf(Shortest* shortest, std::string candidate);
  void OfferParts(const Cursor& from, int row, int column, const std::string* rewrite,
                  bool parameters, Shortest* shortest);
  // The parameterised moves, each string made once.
  enum Move : uint8_t { kGoTo, kToColumn, kToRow, kUp, kDown, kLeft, kRight };
  const std::string& Expanded(Move move, const std::string& format, int p1, int p2 = 0);
  bool MayBeShorter(Move move, const std::string& format, size_t limit);
  // One line of cells: its one-cell move, its relative and absolute moves.
  struct Axis {
    const std::string& one_cell;
    Move relative;
    const std::string& by;
    Move absolute;
    const std::string& to;
  };
  std::optional<std::string> Along(const Axis& axis, int n, int target, const std::string* rewrite,
                                   size_t limit);
  std::optional<std::string> Vertical(int from_row, int to_row, size_t limit);
  std::optional<std::string> Horizontal(int from_column, int to_column, const std::string* rewrite,
                                        size_t limit);

  const TerminalType& type_;
  std::unordered_map<uint32_t, std::string> made_;  // by move and parameters
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_CURSOR_MOVES_H_
