#include "dosfiles/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "dosfiles/dos_path.h"
#include "dosfiles/line_scan.h"
#include "host/host_calls.h"
#include "host/host_dir.h"
#include "host/owner_rights.h"

namespace dosfiles {

namespace {

// Small enough to cost nothing beside the program, large enough that a big
// module list takes few reads.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

LineReader::LineReader() : block_(new char[kBlockBytes]) {}

LineReader::~LineReader() {
  if (fd_ >= 0) host::Close(fd_);
}

Failure LineReader::Open(std::string_view dos_name) {
  dos_name_ = std::string(dos_name);
  host::HostPlace file;
  Failure failure = OpenDosFile(dos_name, O_RDONLY, &file, &fd_);
  if (!failure) failure = host::RefuseUnlessOwnerCouldRead(file);
  if (failure) {
    // Only read: its close has nothing to add to the refusal.
    if (fd_ >= 0) host::Close(fd_);
    fd_ = -1;
    failure.action = "read";
    failure.dos_name = dos_name_;
    return failure;
  }
  device_ = file.st.st_dev;
  inode_ = file.st.st_ino;
  return {};
}

bool LineReader::Fill() {
  if (at_end_ || fd_ < 0) return false;
  const ssize_t got = host::Read(fd_, block_.get(), kBlockBytes);
  if (got < 0) {
    failure_ = HostCallFailure(IoStep::kRead);
    failure_.action = "read";
    failure_.dos_name = dos_name_;
  }
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<size_t>(got);
  offset_ += got;
  return true;
}

bool LineReader::NextByte(char* c) {
  if (pos_ == end_ && !Fill()) return false;
  *c = block_[pos_++];
  return true;
}

// Whether anything but Ctrl-Zs follows the one just taken, and how much
// follows it in the file then. Reads only until the first such byte.
void LineReader::TakeCtrlZ() {
  const off_t after = offset_ - static_cast<off_t>(end_ - pos_);
  for (;;) {
    while (pos_ < end_ && block_[pos_] == kCtrlZ) ++pos_;
    if (pos_ < end_) break;
    if (!Fill()) return;
  }
  struct stat st;
  const off_t size = host::Fstat(fd_, &st) == 0 ? st.st_size : offset_;
  bytes_after_ctrl_z_ = size > after ? static_cast<uint64_t>(size - after) : 1;
}

bool LineReader::Next(RawLine* line) {
  if (done_) return false;
  line->text.clear();
  line->length = 0;
  line->end = LineEnd::kNone;
  line->number = ++lines_;
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    const char* begin = block_.get() + pos_;
    const char* stop = FindLineStop(begin, block_.get() + end_);
    const size_t room = kRawLineBytes - line->text.size();
    line->text.append(begin, std::min(static_cast<size_t>(stop - begin), room));
    line->length += static_cast<uint64_t>(stop - begin);
    pos_ = static_cast<size_t>(stop - block_.get());
    if (pos_ == end_) continue;
    const char c = block_[pos_++];
    if (c == kCtrlZ) {
      ctrl_z_line_ = lines_;
      TakeCtrlZ();
      done_ = true;
      return line->length > 0;
    }
    line->end = c == '\n' ? LineEnd::kLf : LineEnd::kCr;
    char next = 0;
    if (c == '\r' && NextByte(&next)) {
      if (next == '\n') {
        line->end = LineEnd::kCrLf;
      } else {
        --pos_;  // the first byte of the next line, in the block still
      }
    }
    return true;
  }
  done_ = true;
  return line->length > 0 && !failure_;
}

}  // namespace dosfiles
