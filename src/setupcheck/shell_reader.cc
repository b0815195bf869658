/*
 * Splits a batch file into the lines DOSBox's shell would see, holding one block of it in memory.
 * Next takes bytes from the block and calls Fill when they run out; Seek sets only the position
 * and leaves reading to the next Fill. They share the record of which bytes the block holds, so
 * going back to a place inside it costs no read.
 */
#include "setupcheck/shell_reader.h"

#include <algorithm>

#include "dosfiles/failures.h"
#include "host/host_calls.h"

namespace setupcheck {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// What the shell keeps of a byte: printable ones, tab, escape, backspace.
bool Kept(unsigned char c) { return c > 31 || c == '\t' || c == 0x1b || c == 8; }

}  // namespace

// The extra byte makes the read of a whole small file come back short, which already proves its
// end: 1000 bytes get a block of 1001, and Fill needs no second read.
ShellReader::ShellReader(int fd, std::string dos_name, off_t size)
    : fd_(fd),
      dos_name_(std::move(dos_name)),
      block_bytes_(size >= 0 && static_cast<size_t>(size) < kBlockBytes
                       ? std::max<size_t>(static_cast<size_t>(size) + 1, 512)
                       : kBlockBytes),
      block_(new char[block_bytes_]) {}

bool ShellReader::Fill() {
  if (at_end_) return false;
  // Steps past the bytes used up; after a Seek out of the block end_ is 0, so the offset stays
  // where Seek put it.
  block_offset_ += static_cast<off_t>(end_);
  pos_ = end_ = 0;
  // The block in memory again, or the end a short read of it found.
  if (block_offset_ == read_offset_ && read_bytes_ > 0) {
    end_ = read_bytes_;
    return true;
  }
  if (read_offset_ >= 0 && read_bytes_ < block_bytes_ &&
      block_offset_ == read_offset_ + static_cast<off_t>(read_bytes_)) {
    at_end_ = true;
    return false;
  }
  const ssize_t got = host::PRead(fd_, block_.get(), block_bytes_, block_offset_);
  read_offset_ = block_offset_;
  read_bytes_ = got > 0 ? static_cast<size_t>(got) : 0;
  if (got < 0) {
    failure_ = dosfiles::HostCallFailure(dosfiles::IoStep::kRead);
    failure_.action = "read";
    failure_.dos_name = dos_name_;
  }
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  end_ = static_cast<size_t>(got);
  return true;
}

void ShellReader::Seek(off_t offset, uint64_t number) {
  number_ = number - 1;
  at_end_ = false;
  if (read_offset_ >= 0 && offset >= read_offset_ &&
      offset < read_offset_ + static_cast<off_t>(read_bytes_)) {
    block_offset_ = read_offset_;  // still in the block in memory
    pos_ = static_cast<size_t>(offset - read_offset_);
    end_ = read_bytes_;
    return;
  }
  block_offset_ = offset;
  pos_ = end_ = 0;
}

bool ShellReader::Plain() {
  Seek(0, 1);
  if (!Fill() || read_bytes_ >= block_bytes_) {
    Seek(0, 1);
    return read_bytes_ == 0 && !failure_;
  }
  const std::string_view text(block_.get(), read_bytes_);
  // The length limit is put on the whole file, which is stricter than per line: 5000 bytes of
  // short lines are not plain.
  bool plain = text.find(':') == std::string_view::npos && read_bytes_ <= kShellLineBytes;
  for (size_t cr = text.find('\r'); plain && cr != std::string_view::npos;
       cr = text.find('\r', cr + 1))
    plain = cr + 1 == text.size() || text[cr + 1] == '\n' || text[cr + 1] == '\r';
  Seek(0, 1);
  return plain;
}

bool ShellReader::Next(ShellLine* line) {
  line->text.clear();
  line->length = 0;
  line->cut = line->lone_cr = false;
  bool any = false, text_before_cr = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    any = true;
    const unsigned char c = static_cast<unsigned char>(block_[pos_++]);
    if (c == '\n') break;
    // A CR ahead of the line's first kept character joins nothing, so it does not count.
    if (c == '\r' && line->length > 0) text_before_cr = true;
    if (!Kept(c)) continue;
    // Text on both sides of a CR: the shell reads them as one line.
    if (text_before_cr) line->lone_cr = true;
    ++line->length;
    if (line->text.size() < kShellLineBytes)
      line->text += static_cast<char>(c);
    else
      line->cut = true;
  }
  line->number = ++number_;
  line->next = block_offset_ + static_cast<off_t>(pos_);
  // An empty line still counts, since its line feed set any; a failed read gives up the part
  // gathered so far.
  return any && !failure_;
}

}  // namespace setupcheck
