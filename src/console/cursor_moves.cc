#include "console/cursor_moves.h"

#include "console/terminfo.h"

namespace console {
namespace {

// Relative moves made of a one-cell string repeated are tried up to this
// far; beyond it a parameter is always shorter.
constexpr int kMostRepeats = 8;

// The shortest of the strings offered.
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
  if (format.empty()) return false;
  const bool counts = move == kUp || move == kDown || move == kLeft || move == kRight;
  return Expanded(move, format, counts ? 1 : 0).size() < limit;
}

// From one row to another in the same column, shorter than `limit`; nothing
// when the type has no such way.
std::optional<std::string> CursorMoves::Vertical(int from_row, int to_row, size_t limit) {
  if (from_row == to_row) return std::string();
  Shortest shortest;
  const int n = to_row > from_row ? to_row - from_row : from_row - to_row;
  const bool down = to_row > from_row;
  OfferIf(&shortest, Repeated(down ? type_.down_1 : type_.up_1, n));
  const Move relative = down ? kDown : kUp;
  const std::string& by = down ? type_.down_by : type_.up_by;
  if (MayBeShorter(relative, by, limit)) OfferIf(&shortest, Expanded(relative, by, n));
  if (MayBeShorter(kToRow, type_.go_to_row, limit)) {
    OfferIf(&shortest, Expanded(kToRow, type_.go_to_row, to_row - 1));
  }
  if (!shortest.have()) return std::nullopt;
  return shortest.best();
}

// From one column to another in the same row, shorter than `limit`; nothing
// when the type has no such way.
std::optional<std::string> CursorMoves::Horizontal(int from_column, int to_column,
                                                   const std::string* rewrite, size_t limit) {
  if (from_column == to_column) return std::string();
  Shortest shortest;
  const bool right = to_column > from_column;
  const int n = right ? to_column - from_column : from_column - to_column;
  OfferIf(&shortest, Repeated(right ? type_.right_1 : type_.left_1, n));
  if (right && rewrite != nullptr) OfferIf(&shortest, *rewrite);
  const Move relative = right ? kRight : kLeft;
  const std::string& by = right ? type_.right_by : type_.left_by;
  if (MayBeShorter(relative, by, limit)) OfferIf(&shortest, Expanded(relative, by, n));
  if (MayBeShorter(kToColumn, type_.go_to_column, limit)) {
    OfferIf(&shortest, Expanded(kToColumn, type_.go_to_column, to_column - 1));
  }
  if (!shortest.have()) return std::nullopt;
  return shortest.best();
}

void CursorMoves::Append(const Cursor& from, int row, int column, const std::string* rewrite,
                         std::string* out) {
  if (from.state == Cursor::kAt && from.row == row && from.column == column) return;
  Shortest shortest;
  shortest.Offer(Expanded(kGoTo, type_.go_to, row - 1, column - 1));
  if (row == 1 && column == 1) OfferIf(&shortest, type_.go_home);
  // A vertical part, then a horizontal one, each shorter than what it could
  // still beat.
  auto offer_parts = [&](const std::string& start, int from_row, int from_column,
                         const std::string* cells) {
    const size_t limit = shortest.best().size();
    if (start.size() >= limit) return;
    const std::optional<std::string> down = Vertical(from_row, row, limit - start.size());
    if (!down || start.size() + down->size() >= limit) return;
    const std::optional<std::string> across =
        Horizontal(from_column, column, cells, limit - start.size() - down->size());
    if (across) shortest.Offer(start + *down + *across);
  };
  if (from.state == Cursor::kAt) offer_parts("", from.row, from.column, rewrite);
  // A return is sure even past the end of a row: from column 1 on.
  if (from.state != Cursor::kUnknown && !type_.go_column_1.empty()) {
    offer_parts(type_.go_column_1, from.row, 1, nullptr);
  }
  *out += shortest.best();
}

}  // namespace console
