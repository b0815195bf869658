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

// Reads the lines of [from, to) of a text in order. A line is its bytes up
// to and with its LF; the last may have none.
class LineCursor {
 public:
  LineCursor(const TextSource& text, off_t from, off_t to);

  // Hands the next line to `piece`, a block at a time; false at the end.
  // *has_lf tells whether the line ends in an LF. A failed read is noted
  // (failed()) and ends the lines.
  template <typename Piece>
  bool Next(Piece&& piece, bool* has_lf);
  bool Skip();
  bool failed() const { return failed_; }
  off_t position() const { return at_ - static_cast<off_t>(end_ - pos_); }

 private:
  bool Fill();

  const TextSource& text_;
  off_t at_;  // where the next block is read
  off_t to_;
  std::vector<char> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool failed_ = false;
};

template <typename Piece>
bool LineCursor::Next(Piece&& piece, bool* has_lf) {
  if (pos_ == end_ && !Fill()) return false;
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const void* lf = std::char_traits<char>::find(start, end_ - pos_, '\n');
    const size_t count = lf ? static_cast<const char*>(lf) - start + 1 : end_ - pos_;
    pos_ += count;
    piece(std::string_view(start, count));
    *has_lf = lf != nullptr;
    if (lf != nullptr || !Fill()) return true;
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
