/*
 * Reads two byte ranges in step, each through its own DosLines, and gives up at the first pair of
 * lines whose hashes differ or when one range runs out of lines first. Pairs that differ only in
 * their ends are counted, and their ends gathered into two bit sets. DescribeLineEnds turns those
 * sets and the count into words.
 */
#include "cli/line_ends.h"

#include <string_view>
#include <utility>

namespace cli {

namespace {

// The lines of a text as DOS reads them: each line's bytes are hashed, its
// end told apart.
class DosLines {
 public:
  DosLines(const TextSource& text, off_t from, off_t to) : reader_(text, from, to) {}

  // False when no line is left.
  bool Next(LineHash* content, unsigned* end);
  bool failed() const { return reader_.failed; }

 private:
  // The end that a CR begins: CR LF or CR alone.
  unsigned EndAfterCr();

  BlockReader reader_;
};

unsigned DosLines::EndAfterCr() {
  BlockReader& r = reader_;
  // A CR may be the last byte of one block and its LF the first of the next: without the refill,
  // that CR LF would count as a CR and then an empty line ended by LF.
  if (r.pos == r.end && !r.Fill()) return kEndCr;
  if (r.buffer[r.pos] != '\n') return kEndCr;
  ++r.pos;
  return kEndCrLf;
}

bool DosLines::Next(LineHash* content, unsigned* end) {
  BlockReader& r = reader_;
  bool begun = false;
  for (;;) {
    if (r.pos == r.end && !r.Fill()) {
      *end = kEndNone;
      // "a", CR LF, "b" gives a line ended by CR LF, then one with no end, then false; after a
      // final line end no empty line follows.
      return begun;
    }
    begun = true;
    size_t stop = r.pos;
    while (stop < r.end && r.buffer[stop] != '\r' && r.buffer[stop] != '\n') ++stop;
    content->Add(std::string_view(r.buffer.data() + r.pos, stop - r.pos));
    r.pos = stop;
    if (stop == r.end) continue;
    const char c = r.buffer[r.pos++];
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
    // One line going from LF to CR LF and another from CR to CR LF make `from` 2 | 4 = 6, named
    // "LF and CR".
    change.from |= old_end;
    change.to |= new_end;
    ++change.lines;
  }
  // Next's false does not tell a failed read from the end of the text, so both readers are asked
  // before the result counts.
  if (old_lines.failed() || new_lines.failed() || change.lines == 0) return std::nullopt;
  return change;
}

std::string DescribeLineEnds(const LineEndChange& change) {
  return EndNames(change.from) + " to " + EndNames(change.to) + ", " +
         std::to_string(change.lines) + (change.lines == 1 ? " line" : " lines");
}

}  // namespace cli
