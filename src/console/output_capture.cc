#include "console/output_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace console {

OutputCapture::~OutputCapture() { Close(); }

int OutputCapture::Open(int terminal_fd) {
  terminal_fd_ = terminal_fd;
  curses_fd_ = fcntl(terminal_fd, F_DUPFD_CLOEXEC, 3);
  if (curses_fd_ >= 0) memory_fd_ = memfd_create("quoxcfg-update", MFD_CLOEXEC);
  return curses_fd_;
}

void OutputCapture::Begin() {
  if (memory_fd_ < 0 || gathering_) return;
  gathering_ = dup3(memory_fd_, curses_fd_, O_CLOEXEC) >= 0;
}

void OutputCapture::TakeInto(std::string* out) {
  if (!gathering_) return;
  // The two descriptors share one file offset: it is where curses stopped.
  off_t size = lseek(memory_fd_, 0, SEEK_CUR);
  if (size <= 0) return;
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(size));
  ssize_t got = 0;
  while (got < size) {
    ssize_t n = pread(memory_fd_, out->data() + start + got, static_cast<size_t>(size - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  out->resize(start + static_cast<size_t>(got));
  // Back to the start is what matters (only up to the offset is ever read);
  // the truncation just gives the memory back.
  if (ftruncate(memory_fd_, 0) != 0) {
  }
  lseek(memory_fd_, 0, SEEK_SET);
}

void OutputCapture::EndInto(std::string* out) {
  if (!gathering_) return;
  TakeInto(out);
  dup3(terminal_fd_, curses_fd_, O_CLOEXEC);
  gathering_ = false;
}

void OutputCapture::Close() {
  if (memory_fd_ >= 0) close(memory_fd_);
  memory_fd_ = -1;
  gathering_ = false;
}

}  // namespace console
