// The texts the dry run's diffs compare, read from files held open, a block
// at a time, so that no line is ever held whole: a line of any length costs
// one buffer.
#ifndef QUOXCFG_CLI_TEXT_SOURCE_H_
#define QUOXCFG_CLI_TEXT_SOURCE_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Bytes [0, size) of a file held open, the last of them perhaps kept
// aside: a file that was appended to since keeps its old bytes, but for the
// end, which an append may change in place.
class TextSource {
 public:
  TextSource() = default;  // the empty text, as /dev/null is
  // Takes over `fd`; `tail` stands for the last tail.size() bytes of `size`.
  TextSource(int fd, off_t size, std::string tail = "");
  ~TextSource();
  TextSource(TextSource&& other) noexcept;
  TextSource& operator=(TextSource&& other) noexcept;
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  off_t size() const { return size_; }
  // Up to `count` bytes from `offset` (fewer only at the end); -1 when the
  // file cannot be read.
  ssize_t Read(off_t offset, char* buffer, size_t count) const;

 private:
  int fd_ = -1;
  off_t size_ = 0;
  std::string tail_;
};

// Reads [from, to) of a text a block at a time: buffer[pos, end) holds the
// bytes read and not yet taken.
struct BlockReader {
  BlockReader(const TextSource& text, off_t from, off_t to);
  // Reads the next block, once the last is taken; false at the end, and
  // when a read failed (failed is set then).
  bool Fill();
  // Where the first byte not yet taken lies in the text.
  off_t position() const { return at - static_cast<off_t>(end - pos); }

  const TextSource& text;
  off_t at;  // where the next block is read
  off_t to;
  std::vector<char> buffer;
  size_t pos = 0, end = 0;
  bool failed = false;
};

// Reads the lines of [from, to) of a text in order. A line is its bytes up
// to and with its LF; the last may have none.
class LineCursor {
 public:
  LineCursor(const TextSource& text, off_t from, off_t to) : reader_(text, from, to) {}

  // Hands the next line to `piece`, a block at a time; false at the end.
  // *has_lf tells whether the line ends in an LF. A failed read is noted
  // (failed()) and ends the lines.
  template <typename Piece>
  bool Next(Piece&& piece, bool* has_lf);
  bool Skip();
  bool failed() const { return reader_.failed; }
  off_t position() const { return reader_.position(); }

 private:
  BlockReader reader_;
};

template <typename Piece>
bool LineCursor::Next(Piece&& piece, bool* has_lf) {
  BlockReader& r = reader_;
  if (r.pos == r.end && !r.Fill()) return false;
  for (;;) {
    const char* start = r.buffer.data() + r.pos;
    const void* lf = std::char_traits<char>::find(start, r.end - r.pos, '\n');
    const size_t count = lf ? static_cast<const char*>(lf) - start + 1 : r.end - r.pos;
    r.pos += count;
    piece(std::string_view(start, count));
    *has_lf = lf != nullptr;
    if (lf != nullptr || !r.Fill()) return true;
  }
}

// A 64-bit hash of a line's bytes, built a piece at a time: lines with equal
// hashes are taken as equal.
class LineHash {
 public:
  void Add(std::string_view piece);
  uint64_t value() const { return hash_ ^ (length_ * 0x9E3779B97F4A7C15ull); }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
  uint64_t length_ = 0;
};

}  // namespace cli

#endif  // QUOXCFG_CLI_TEXT_SOURCE_H_
