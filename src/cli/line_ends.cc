#include "cli/line_ends.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

namespace {

constexpr size_t kBlock = 1 << 16;

// The lines of a text as DOS reads them: each line's bytes are hashed, its
// end told apart.
class DosLines {
 public:
  DosLines(const TextSource& text, off_t from, off_t to)
      : text_(text), buffer_(kBlock), at_(from), to_(std::min(to, text.size())) {}

  // False when no line is left.
  bool Next(LineHash* content, unsigned* end);
  bool failed() const { return failed_; }

 private:
  bool Fill();
  // The end that a CR begins: CR LF or CR alone.
  unsigned EndAfterCr();

  const TextSource& text_;
  std::vector<char> buffer_;
  off_t at_;
  off_t to_;
  size_t pos_ = 0, end_ = 0;
  bool failed_ = false;
};

bool DosLines::Fill() {
  if (failed_ || at_ >= to_) return false;
  const size_t want = std::min<size_t>(buffer_.size(), static_cast<size_t>(to_ - at_));
  const ssize_t got = text_.Read(at_, buffer_.data(), want);
  if (got <= 0) {
    failed_ = true;
    return false;
  }
  at_ += got;
  pos_ = 0;
  end_ = static_cast<size_t>(got);
  return true;
}

unsigned DosLines::EndAfterCr() {
  if (pos_ == end_ && !Fill()) return kEndCr;
  if (buffer_[pos_] != '\n') return kEndCr;
  ++pos_;
  return kEndCrLf;
}

bool DosLines::Next(LineHash* content, unsigned* end) {
  bool begun = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      *end = kEndNone;
      return begun;
    }
    begun = true;
    size_t stop = pos_;
    while (stop < end_ && buffer_[stop] != '\r' && buffer_[stop] != '\n') ++stop;
    content->Add(std::string_view(buffer_.data() + pos_, stop - pos_));
    pos_ = stop;
    if (stop == end_) continue;
    const char c = buffer_[pos_++];
    *end = c == '\n' ? kEndLf : EndAfterCr();
    return true;
  }
}

// "CR LF", "LF and CR".
std::string EndNames(unsigned ends) {
  static const std::pair<unsigned, const char*> kNames[] = {
      {kEndCrLf, "CR LF"}, {kEndLf, "LF"}, {kEndCr, "CR"}, {kEndNone, "no line end"}};
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if ((ends & bit) == 0) continue;
    if (!names.empty()) names += " and ";
    names += name;
  }
  return names;
}

}  // namespace

std::optional<LineEndChange> OnlyLineEnds(const TextSource& old_text, off_t old_from, off_t old_to,
                                          const TextSource& new_text, off_t new_from,
                                          off_t new_to) {
  DosLines old_lines(old_text, old_from, old_to), new_lines(new_text, new_from, new_to);
  LineEndChange change;
  for (;;) {
    LineHash old_content, new_content;
    unsigned old_end, new_end;
    const bool old_more = old_lines.Next(&old_content, &old_end);
    const bool new_more = new_lines.Next(&new_content, &new_end);
    if (old_more != new_more) return std::nullopt;
    if (!old_more) break;
    if (old_content.value() != new_content.value()) return std::nullopt;
    if (old_end == new_end) continue;
    change.from |= old_end;
    change.to |= new_end;
    ++change.lines;
  }
  if (old_lines.failed() || new_lines.failed() || change.lines == 0) return std::nullopt;
  return change;
}

std::string DescribeLineEnds(const LineEndChange& change) {
  return EndNames(change.from) + " to " + EndNames(change.to) + ", " +
         std::to_string(change.lines) + (change.lines == 1 ? " line" : " lines");
}

}  // namespace cli
