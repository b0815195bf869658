#include "setupcheck/shell_reader.h"

#include "dosfiles/dos_error.h"
#include "dosfiles/host_calls.h"

namespace setupcheck {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// What the shell keeps of a byte: printable ones, tab, escape, backspace.
bool Kept(unsigned char c) { return c > 31 || c == '\t' || c == 0x1b || c == 8; }

}  // namespace

ShellReader::ShellReader(int fd, std::string dos_name)
    : fd_(fd), dos_name_(std::move(dos_name)), block_(new char[kBlockBytes]) {}

bool ShellReader::Fill() {
  if (at_end_) return false;
  block_offset_ += static_cast<off_t>(end_);
  const ssize_t got = dosfiles::host::PRead(fd_, block_.get(), kBlockBytes, block_offset_);
  pos_ = end_ = 0;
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
  block_offset_ = offset;
  pos_ = end_ = 0;
  number_ = number - 1;
  at_end_ = false;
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
  return any && !failure_;
}

}  // namespace setupcheck
