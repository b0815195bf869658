#include "console/cursor_moves.h"

#include <cstdint>

#include "console/terminfo.h"

namespace console {

// The shortest of the strings offered.
class CursorMoves::Shortest {
 public:
  void Offer(std::string candidate) {
    if (!have_ || candidate.size() < best_.size()) {
      best_ = std::move(candidate);
      have_ = true;
    }
  }
  bool have() const { return have_; }
  const std::string& best() const { return best_; }

 private:
  bool have_ = false;
  std::string best_;
};

namespace {

// Relative moves made of a one-cell string repeated are tried up to this
// far; beyond it a parameter is always shorter.
constexpr int kMostRepeats = 8;

std::string Repeated(const std::string& one, int times) {
  if (one.empty() || times > kMostRepeats) return std::string();
  std::string out;
  for (int i = 0; i < times; ++i) out += one;
  return out;
}

}  // namespace

void CursorMoves::OfferIf(Shortest* shortest, std::string candidate) {
  if (!candidate.empty()) shortest->Offer(std::move(candidate));
}

CursorMoves::CursorMoves(const TerminalType& type) : type_(type) {}

const std::string& CursorMoves::Expanded(Move move, const std::string& format, int p1, int p2) {
  const uint32_t key = static_cast<uint32_t>(move) << 16 | static_cast<uint32_t>(p1) << 8 |
                       static_cast<uint32_t>(p2);
  auto [at, made] = made_.try_emplace(key);
  if (made) at->second = terminfo::Expand(format, p1, p2);
  return at->second;
}

// A parameterised move is only made when it could be shorter than `limit`:
// none is shorter than with its smallest parameters.
bool CursorMoves::MayBeShorter(Move move, const std::string& format, size_t limit) {
  if (format.empty() || limit == 0) return false;
  const bool counts = move == kUp || move == kDown || move == kLeft || move == kRight;
  return Expanded(move, format, counts ? 1 : 0).size() < limit;
}

// Along one line of cells, `n` cells towards `target` (1-based), shorter
// than `limit`: the one-cell move repeated, the bytes given in `rewrite`,
// a relative move by `n`, or the absolute one; nothing when the type has no
// such way.
std::optional<std::string> CursorMoves::Along(const Axis& axis, int n, int target,
                                              const std::string* rewrite, size_t limit) {
  Shortest shortest;
  OfferIf(&shortest, Repeated(axis.one_cell, n));
  if (rewrite != nullptr) OfferIf(&shortest, *rewrite);
  if (MayBeShorter(axis.relative, axis.by, limit)) {
    OfferIf(&shortest, Expanded(axis.relative, axis.by, n));
  }
  if (MayBeShorter(axis.absolute, axis.to, limit)) {
    OfferIf(&shortest, Expanded(axis.absolute, axis.to, target - 1));
  }
  if (!shortest.have()) return std::nullopt;
  return shortest.best();
}

// From one row to another in the same column.
std::optional<std::string> CursorMoves::Vertical(int from_row, int to_row, size_t limit) {
  if (from_row == to_row) return std::string();
  const bool down = to_row > from_row;
  const Axis axis{down ? type_.down_1 : type_.up_1, down ? kDown : kUp,
                  down ? type_.down_by : type_.up_by, kToRow, type_.go_to_row};
  return Along(axis, down ? to_row - from_row : from_row - to_row, to_row, nullptr, limit);
}

// From one column to another in the same row; writing the cells in between
// again is one more way right.
std::optional<std::string> CursorMoves::Horizontal(int from_column, int to_column,
                                                   const std::string* rewrite, size_t limit) {
  if (from_column == to_column) return std::string();
  const bool right = to_column > from_column;
  const Axis axis{right ? type_.right_1 : type_.left_1, right ? kRight : kLeft,
                  right ? type_.right_by : type_.left_by, kToColumn, type_.go_to_column};
  const int n = right ? to_column - from_column : from_column - to_column;
  return Along(axis, n, to_column, right ? rewrite : nullptr, limit);
}

// A vertical part, then a horizontal one, from where the cursor is and
// from column 1 after a return (which is sure even past the end of a row);
// each part only where it can still beat the shortest so far. Without
// `parameters` only the one-cell moves repeated (and the rewrite) are tried.
void CursorMoves::OfferParts(const Cursor& from, int row, int column, const std::string* rewrite,
                             bool parameters, Shortest* shortest) {
  auto offer = [&](const std::string& start, int from_column, const std::string* cells) {
    const size_t limit = shortest->have() ? shortest->best().size() : SIZE_MAX;
    if (start.size() >= limit) return;
    const size_t down_limit = parameters ? limit - start.size() : 0;
    const std::optional<std::string> down = Vertical(from.row, row, down_limit);
    if (!down || start.size() + down->size() >= limit) return;
    const size_t across_limit = parameters ? limit - start.size() - down->size() : 0;
    const std::optional<std::string> across = Horizontal(from_column, column, cells, across_limit);
    if (across) shortest->Offer(start + *down + *across);
  };
  if (from.state == Cursor::kAt) offer("", from.column, rewrite);
  if (from.state != Cursor::kUnknown && !type_.go_column_1.empty()) {
    offer(type_.go_column_1, 1, nullptr);
  }
}

// The one-cell moves first: over short distances they are the shortest, and
// what they cost then spares making the strings with parameters that could
// not be shorter.
void CursorMoves::Append(const Cursor& from, int row, int column, const std::string* rewrite,
                         std::string* out) {
  if (from.state == Cursor::kAt && from.row == row && from.column == column) return;
  Shortest shortest;
  if (row == 1 && column == 1) OfferIf(&shortest, type_.go_home);
  OfferParts(from, row, column, rewrite, false, &shortest);
  const size_t limit = shortest.have() ? shortest.best().size() : SIZE_MAX;
  if (!shortest.have() || MayBeShorter(kGoTo, type_.go_to, limit)) {
    shortest.Offer(Expanded(kGoTo, type_.go_to, row - 1, column - 1));
  }
  OfferParts(from, row, column, rewrite, true, &shortest);
  *out += shortest.best();
}

}  // namespace console
