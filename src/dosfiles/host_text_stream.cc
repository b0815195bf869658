#include "dosfiles/host_text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "dosfiles/failures.h"
#include "dosfiles/line_scan.h"
#include "host/host_calls.h"
#include "host/owner_rights.h"

namespace dosfiles {

namespace {

// One write of a large file: fewer, larger calls cost less.
constexpr size_t kWriteBlock = 1 << 20;
constexpr uint64_t kWritebackStep = 8 << 20;
// Runs of lines smaller than this share of a read block are gathered in the
// write block: a call of their own would cost more than the copy.
constexpr size_t kSmallRunShare = 64;
// Pieces of runs handed to one write call.
constexpr size_t kPiecesPerWrite = 256;
// The read buffer starts a memory page, as the file's blocks do in the
// kernel's cache: a copy between places 16 bytes apart in their pages runs
// three times slower on some processors.
constexpr size_t kPageBytes = 4096;

// The size of the reader's blocks: kReadBlockBytes, unless a test set another.
size_t g_read_block = kReadBlockBytes;

Failure ReadError() { return HostCallFailure(IoStep::kRead); }
Failure WriteError() { return HostCallFailure(IoStep::kWrite); }

}  // namespace

void SetReadBlockBytesForTesting(size_t bytes) {
  g_read_block = bytes == 0 ? kReadBlockBytes : bytes;
}

size_t ReadBlockBytes() { return g_read_block; }

void HostTextStream::SetSource(host::HostPlace place) {
  place_ = std::move(place);
  struct stat st;
  if (host::Fstat(fd_, &st) == 0) read_ = host::StampOf(st);
  at_name_ = host::HeldFile{fd_, false, read_};
}

void HostTextStream::SetTemporary(host::HostPlace target, std::string temporary,
                                  host::DirectoryLock lock) {
  place_ = std::move(target);
  temporary_ = std::move(temporary);
  if (host::Fstat(fd_, &temporary_id_) != 0) temporary_id_ = {};
  lock_ = std::move(lock);
}

Failure HostTextStream::StampNow(host::FileStamp* stamp) {
  struct stat st;
  if (host::Fstat(fd_, &st) != 0) return ReadError();
  *stamp = host::StampOf(st);
  return {};
}

Failure HostTextStream::Rewind(off_t offset) {
  if (host::Seek(fd_, offset, SEEK_SET) != offset) return ReadError();
  pos_ = end_ = 0;
  at_host_end_ = at_ctrl_z_ = skip_lf_ = false;
  tail_read_.clear();
  read_from_ = offset;
  return StampNow(&read_);
}

Failure HostTextStream::Reopen() {
  at_name_.Close();
  // A source is only read: the close of what it read has nothing to say.
  static_cast<void>(CloseDescriptor());
  owns_fd_ = true;
  if (Failure failure = host::LookAt(place_.dir, place_.name, &place_)) return failure;
  if (!place_.exists) return DosFailure(kFileNotFound);
  if (Failure failure = host::RefuseUnlessOwnerCouldRead(place_)) return failure;
  if (Failure failure = host::OpenPlace(place_, O_RDONLY, &fd_)) return failure;
  if (Failure failure = Rewind()) return failure;
  at_name_ = host::HeldFile{fd_, false, read_};
  return {};
}

// Reading goes on in a file that held the name: the newest text is there.
void HostTextStream::ReadFrom(host::HeldFile held) {
  if (held.fd == fd_) return;
  // Only read, as above.
  static_cast<void>(CloseDescriptor());
  fd_ = held.fd;
  owns_fd_ = held.owns_fd;
  fd_displaced_ = held.displaced;
}

Failure HostTextStream::Fill() {
  if (at_host_end_) return {};
  if (!in_) {
    const size_t pages = (block_ + kPageBytes - 1) / kPageBytes;
    in_.reset(static_cast<char*>(std::aligned_alloc(kPageBytes, pages * kPageBytes)));
    if (!in_) throw std::bad_alloc();
  }
  const size_t last = end_;  // the block just used up is still in the buffer
  ssize_t got = host::Read(fd_, in_.get(), block_);
  if (got < 0) return ReadError();
  if (got == 0) host::KeepTail(&tail_read_, std::string_view(in_.get(), last));
  pos_ = 0;
  end_ = static_cast<size_t>(got);
  at_host_end_ = got == 0;
  return {};
}

// Brings the next byte of the text into the buffer, past an LF that
// belongs to the CR a block ended with: *more is false when there is none
// (the file's end, or a Ctrl-Z reached).
Failure HostTextStream::ToNextByte(bool* more) {
  *more = false;
  while (!at_ctrl_z_) {
    if (pos_ == end_) {
      if (Failure failure = Fill()) return failure;
      if (at_host_end_) return {};
    }
    if (!skip_lf_) {
      *more = true;
      return {};
    }
    skip_lf_ = false;
    if (in_[pos_] == '\n') ++pos_;
  }
  return {};
}

Failure HostTextStream::ReadLine(std::string* line) {
  line->clear();
  for (bool ended = false; !ended;) {
    std::string_view part;
    if (Failure failure = ReadLinePart(&part, &ended, SIZE_MAX)) return failure;
    line->append(part);
  }
  return {};
}

// The line's bytes as they lie in the buffer, at most `most` of them.
Failure HostTextStream::ReadLinePart(std::string_view* part, bool* ended, size_t most) {
  *part = {};
  *ended = true;
  bool more = false;
  if (Failure failure = ToNextByte(&more); failure || !more) return failure;
  const size_t limit = end_ - pos_ > most ? pos_ + most : end_;
  const size_t stop =
      static_cast<size_t>(FindLineStop(in_.get() + pos_, in_.get() + limit) - in_.get());
  *part = std::string_view(in_.get() + pos_, stop - pos_);
  pos_ = stop;
  *ended = stop != limit;
  if (!*ended) return {};  // the line goes on, in this block or the next
  if (in_[pos_] == kCtrlZ) {
    at_ctrl_z_ = true;
    return {};
  }
  if (in_[pos_++] == '\r') {
    if (pos_ == end_) {
      skip_lf_ = true;
    } else if (in_[pos_] == '\n') {
      ++pos_;
    }
  }
  return {};
}

Failure HostTextStream::ReadRun(std::string_view* run) {
  *run = {};
  if (at_ctrl_z_ || skip_lf_) return {};
  if (pos_ == end_) {
    if (Failure failure = Fill()) return failure;
    if (at_host_end_) return {};
  }
  const char* begin = in_.get() + pos_;
  const char* end = PlainLinesEnd(begin, in_.get() + end_);
  *run = std::string_view(begin, static_cast<size_t>(end - begin));
  pos_ += run->size();
  return {};
}

Failure HostTextStream::AtEnd(bool* at_end) {
  bool more = false;
  Failure failure = ToNextByte(&more);
  *at_end = failure || !more || in_[pos_] == kCtrlZ;
  return failure;
}

Failure HostTextStream::Write(std::string_view text) {
  if (kind_ != OpenRequest::kAppend && out_.size() + text.size() > kWriteBlock) {
    if (Failure failure = FlushOut()) return failure;
    if (text.size() >= kWriteBlock) return WriteOut(text);
  }
  if (out_.capacity() == 0 && kind_ != OpenRequest::kAppend) out_.reserve(kWriteBlock);
  out_.append(text);
  return {};
}

// The common case, a line that fits the block, in one step.
Failure HostTextStream::WriteLine(std::string_view text) {
  if (out_.size() + text.size() + 2 > out_.capacity() || kind_ == OpenRequest::kAppend) {
    if (Failure failure = Write(text)) return failure;
    return Write("\r\n");
  }
  out_.append(text).append("\r\n", 2);
  return {};
}

// Large runs go out straight from where they lie, after the text still
// waiting in the block; small ones are gathered like lines. An append's
// text is all kept for its one write at the end.
Failure HostTextStream::WriteRuns(std::span<const std::string_view> pieces) {
  size_t bytes = 0;
  for (std::string_view piece : pieces) bytes += piece.size();
  if (kind_ == OpenRequest::kAppend || bytes < block_ / kSmallRunShare) {
    for (std::string_view piece : pieces) {
      if (Failure failure = Write(piece)) return failure;
    }
    return {};
  }
  return WriteOutWithPending(pieces);
}

// One call for the waiting block and as many pieces as one call takes.
Failure HostTextStream::WriteOutWithPending(std::span<const std::string_view> pieces) {
  struct iovec gathered[kPiecesPerWrite + 1];
  size_t count = 0;
  uint64_t bytes = 0;
  auto add = [&](std::string_view piece) {
    gathered[count++] = {const_cast<char*>(piece.data()), piece.size()};
    bytes += piece.size();
  };
  if (!out_.empty()) add(out_);
  for (size_t at = 0; at < pieces.size() || count > 0;) {
    while (at < pieces.size() && count <= kPiecesPerWrite) add(pieces[at++]);
    KeepTailOf(std::span(gathered, count));  // the write uses the pieces up
    if (host::WriteVAll(fd_, gathered, count) != 0) return WriteError();
    CountWritten(bytes);
    count = 0;
    bytes = 0;
  }
  out_.clear();
  return {};
}

Failure HostTextStream::FlushOut() {
  if (out_.empty()) return {};
  if (Failure failure = WriteOut(out_)) return failure;
  out_.clear();
  return {};
}

// Large files are handed to the disk as they go, so that the flush at close
// finds little left to wait for.
Failure HostTextStream::WriteOut(std::string_view bytes) {
  if (host::WriteAll(fd_, bytes.data(), bytes.size()) != 0) return WriteError();
  host::KeepTail(&tail_written_, bytes);
  CountWritten(bytes.size());
  return {};
}

void HostTextStream::KeepTailOf(std::span<const struct iovec> pieces) {
  for (const struct iovec& piece : pieces) {
    host::KeepTail(&tail_written_,
                   std::string_view(static_cast<const char*>(piece.iov_base), piece.iov_len));
  }
}

void HostTextStream::CountWritten(uint64_t bytes) {
  written_ += bytes;
  if (written_ - started_writeback_ >= kWritebackStep) {
    host::StartWriteback(fd_, started_writeback_, written_ - started_writeback_);
    started_writeback_ = written_;
  }
}

// A file read through a name that a copy took over is let go of in the
// background: its last close may free all of its blocks. Nothing is written
// through such a descriptor, so nothing depends on how its close goes.
Failure HostTextStream::CloseDescriptor() {
  const bool displaced = fd_displaced_;
  fd_displaced_ = false;
  if (fd_ < 0 || !owns_fd_) {
    fd_ = -1;
    return {};
  }
  if (displaced) {
    host::CloseLater(fd_);
    fd_ = -1;
    return {};
  }
  int result = host::Close(fd_);
  fd_ = -1;
  return result == 0 ? Failure() : WriteError();
}

void HostTextStream::Abandon() {
  at_name_.Close();
  // What it wrote is thrown away with the temporary, whatever the close says.
  static_cast<void>(CloseDescriptor());
  // Not at a name another user swapped in: the copy is removed wherever it
  // is, and so is a file a swap displaced, as a rename would have taken it;
  // both at once, for another user may be swapping one with the other.
  std::vector<std::string> names;
  std::vector<struct stat> files;
  if (!temporary_.empty()) {
    names.push_back(temporary_);
    files.push_back(temporary_id_);
  }
  if (!displaced_name_.empty()) {
    names.push_back(displaced_name_);
    files.push_back(displaced_id_);
  }
  if (!names.empty()) host::RemoveOwnFiles(place_.dir, names, files);
  displaced_name_.clear();
  temporary_.clear();
  lock_.Release();
}

}  // namespace dosfiles
