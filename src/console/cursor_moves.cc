#include "console/cursor_moves.h"

#include "console/terminfo.h"

namespace console {
namespace {

// Relative moves made of a one-cell string repeated are tried up to this
// far; beyond it a parameter is always shorter.
constexpr int kMostRepeats = 8;

// The shortest of the strings offered; a string that cannot be had (empty
// though a move was needed) is never offered.
class Shortest {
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

std::string Repeated(const std::string& one, int times) {
  if (one.empty() || times > kMostRepeats) return std::string();
  std::string out;
  for (int i = 0; i < times; ++i) out += one;
  return out;
}

void OfferIf(Shortest* shortest, std::string candidate) {
  if (!candidate.empty()) shortest->Offer(std::move(candidate));
}

}  // namespace

CursorMoves::CursorMoves(const TerminalType& type)
    : type_(type),
      go_to_(kColumns * kRows),
      to_column_(kColumns + 1),
      to_row_(kRows + 1),
      up_(kRows),
      down_(kRows),
      left_(kColumns),
      right_(kColumns) {}

const std::string& CursorMoves::Expanded(std::vector<Made>& cache, size_t index,
                                         const std::string& format, int p1, int p2) {
  Made& m = cache[index];
  if (!m.made) {
    m.bytes = terminfo::Expand(format, p1, p2);
    m.made = true;
  }
  return m.bytes;
}

// From one row to another in the same column; nothing when the type has no
// way.
std::optional<std::string> CursorMoves::Vertical(int from_row, int to_row) {
  if (from_row == to_row) return std::string();
  Shortest shortest;
  const int n = to_row > from_row ? to_row - from_row : from_row - to_row;
  if (to_row > from_row) {
    OfferIf(&shortest, Repeated(type_.down_1, n));
    OfferIf(&shortest, Expanded(down_, n, type_.down_by, n));
  } else {
    OfferIf(&shortest, Repeated(type_.up_1, n));
    OfferIf(&shortest, Expanded(up_, n, type_.up_by, n));
  }
  OfferIf(&shortest, Expanded(to_row_, to_row, type_.go_to_row, to_row - 1));
  if (!shortest.have()) return std::nullopt;
  return shortest.best();
}

// From one column to another in the same row; nothing when the type has no
// way.
std::optional<std::string> CursorMoves::Horizontal(int from_column, int to_column,
                                                   const std::string* rewrite) {
  if (from_column == to_column) return std::string();
  Shortest shortest;
  if (to_column > from_column) {
    const int n = to_column - from_column;
    OfferIf(&shortest, Repeated(type_.right_1, n));
    OfferIf(&shortest, Expanded(right_, n, type_.right_by, n));
    if (rewrite != nullptr) OfferIf(&shortest, *rewrite);
  } else {
    const int n = from_column - to_column;
    OfferIf(&shortest, Repeated(type_.left_1, n));
    OfferIf(&shortest, Expanded(left_, n, type_.left_by, n));
  }
  OfferIf(&shortest, Expanded(to_column_, to_column, type_.go_to_column, to_column - 1));
  if (!shortest.have()) return std::nullopt;
  return shortest.best();
}

void CursorMoves::Append(const Cursor& from, int row, int column, const std::string* rewrite,
                         std::string* out) {
  if (from.state == Cursor::kAt && from.row == row && from.column == column) return;
  Shortest shortest;
  shortest.Offer(
      Expanded(go_to_, (row - 1) * kColumns + (column - 1), type_.go_to, row - 1, column - 1));
  if (row == 1 && column == 1) OfferIf(&shortest, type_.go_home);
  auto offer_parts = [&](const std::string& start, const std::optional<std::string>& down,
                         const std::optional<std::string>& across) {
    if (down && across) shortest.Offer(start + *down + *across);
  };
  if (from.state != Cursor::kUnknown && !type_.go_column_1.empty()) {
    // A return is sure even past the end of a row: from column 1 on.
    offer_parts(type_.go_column_1, Vertical(from.row, row), Horizontal(1, column, nullptr));
  }
  if (from.state == Cursor::kAt) {
    offer_parts("", Vertical(from.row, row), Horizontal(from.column, column, rewrite));
  }
  *out += shortest.best();
}

}  // namespace console
