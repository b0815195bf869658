/*
 * Serves a text's bytes from an open file and, for its last part, from a tail held in memory, so
 * the old text can still be read after its end was overwritten. BlockReader fetches blocks through
 * TextSource::Read, and LineCursor takes its lines from them. A failed read ends the lines just as
 * the end does, so callers must ask failed() to tell the two apart.
 */
#include "cli/text_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/host_calls.h"

namespace cli {

namespace {

constexpr size_t kBlock = 1 << 16;

}  // namespace

TextSource::TextSource(int fd, off_t size, std::string tail)
    : fd_(fd), size_(size), tail_(std::move(tail)) {}

// The file is only read: its close has nothing to report.
TextSource::~TextSource() {
  if (fd_ >= 0) host::Close(fd_);
}

// The source is left with -1, so the descriptor is closed once.
TextSource::TextSource(TextSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      tail_(std::move(other.tail_)) {}

TextSource& TextSource::operator=(TextSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) host::Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    tail_ = std::move(other.tail_);
  }
  return *this;
}

ssize_t TextSource::Read(off_t offset, char* buffer, size_t count) const {
  if (offset >= size_) return 0;
  count = std::min<size_t>(count, static_cast<size_t>(size_ - offset));
  // The file serves the bytes before tail_at, the tail the rest: size 17 with a 4-byte tail gives
  // 13.
  const off_t tail_at = size_ - static_cast<off_t>(tail_.size());
  size_t done = 0;
  while (done < count && offset + static_cast<off_t>(done) < tail_at) {
    const size_t want =
        std::min<size_t>(count - done, static_cast<size_t>(tail_at - offset) - done);
    const ssize_t got = host::PRead(fd_, buffer + done, want, offset + static_cast<off_t>(done));
    if (got <= 0) return -1;  // the file is shorter than it was: it cannot be read as it was
    done += static_cast<size_t>(got);
  }
  if (done < count) {
    const size_t from = static_cast<size_t>(offset + static_cast<off_t>(done) - tail_at);
    std::memcpy(buffer + done, tail_.data() + from, count - done);
    done = count;
  }
  return static_cast<ssize_t>(done);
}

BlockReader::BlockReader(const TextSource& text, off_t from, off_t to)
    : text(text), at(from), to(std::min(to, text.size())), buffer(kBlock) {}

bool BlockReader::Fill() {
  if (failed || at >= to) return false;
  const size_t want = std::min<size_t>(buffer.size(), static_cast<size_t>(to - at));
  const ssize_t got = text.Read(at, buffer.data(), want);
  if (got <= 0) {
    failed = true;
    return false;
  }
  // `at` now lies past the block; position() subtracts what is not yet taken.
  at += got;
  pos = 0;
  end = static_cast<size_t>(got);
  return true;
}

bool LineCursor::Skip() {
  bool has_lf;
  return Next([](std::string_view) {}, &has_lf);
}

void LineHash::Add(std::string_view piece) {
  // Going byte by byte makes the hash independent of where a line was split into pieces.
  for (unsigned char c : piece) hash_ = (hash_ ^ c) * 0x100000001B3ull;
  length_ += piece.size();
}

}  // namespace cli
