#include "dosfiles/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "console/runtime.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/host_calls.h"

namespace dosfiles {

namespace {

// One read or write of a large file. A read block small enough to stay in
// the processor's cache while it is scanned reads twice as fast as a large
// one; writes gain from fewer, larger calls.
constexpr size_t kReadBlock = 64 << 10;
constexpr size_t kWriteBlock = 1 << 20;
constexpr uint64_t kWritebackStep = 8 << 20;
constexpr char kCtrlZ = 0x1A;
constexpr size_t kCtrlZWindow = 128;  // DOS looks for an end-of-text mark this far back
constexpr mode_t kNewFileMode = 0644;
constexpr uint16_t kNoHandle = 0xFFFF;

int OpenError() { return DosErrorFromErrno(errno, IoStep::kOpen); }
int ReadError() { return DosErrorFromErrno(errno, IoStep::kRead); }
int WriteError() { return DosErrorFromErrno(errno, IoStep::kWrite); }

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// NAME.$$$ beside the file: the extension gives way, as the DOS habit has it.
std::string RewriteTemporaryName(const std::string& target) {
  size_t slash = target.find_last_of('/');
  size_t dot = target.find_last_of('.');
  if (dot == std::string::npos || dot <= slash + 1) dot = target.size();
  return target.substr(0, dot) + ".$$$";
}

// Creates `path` empty and new: whatever stood at that name (a stale file, a
// planted symbolic link) is removed first, and the create refuses to follow
// a link or to reuse an entry that appears meanwhile.
int CreateFresh(const std::string& path, int* fd) {
  if (host::Unlink(path.c_str()) != 0 && errno != ENOENT) return OpenError();
  *fd = host::Create(path.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW, kNewFileMode);
  return *fd < 0 ? OpenError() : 0;
}

// Opens an existing regular file. O_NONBLOCK keeps a FIFO from hanging the
// open; such a thing is refused like a directory.
int OpenRegular(const std::string& path, int flags, int* fd) {
  *fd = host::Open(path.c_str(), flags | O_NONBLOCK);
  if (*fd < 0) return OpenError();
  struct stat st;
  int error = 0;
  if (host::Fstat(*fd, &st) != 0) {
    error = OpenError();
  } else if (!S_ISREG(st.st_mode)) {
    error = kAccessDenied;
  } else {
    ::fcntl(*fd, F_SETFL, flags);
    return 0;
  }
  host::Close(*fd);
  *fd = -1;
  return error;
}

// The permission bits an existing file has, to give its replacement.
// Returns false when there is no such file.
bool IsLineStop(char c) { return c == '\n' || c == '\r' || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [p, end), or end: one pass over the bytes,
// sixteen at a time, which matters when a large file is filtered line by line.
const char* FindLineStop(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_cmpeq_epi8(bytes, ctrl_z));
    if (int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && !IsLineStop(*p)) ++p;
  return p;
}

bool ExistingMode(const std::string& path, mode_t* mode) {
  struct stat st;
  if (host::Stat(path.c_str(), &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

// Gives the open temporary the permissions of the file it is to replace.
// Only when they differ: file systems that keep no permissions (FAT, some
// network mounts) give every file the same ones and refuse to change them.
bool KeepTargetMode(int fd, const std::string& target) {
  mode_t mode;
  if (!ExistingMode(target, &mode)) return true;
  struct stat st;
  if (host::Fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode) return true;
  return host::Fchmod(fd, mode) == 0;
}

}  // namespace

// The host side of one open text file: a descriptor, a large buffer, and
// what must happen at close for the kind of opening.
class HostTextStream {
 public:
  HostTextStream(OpenRequest kind, int fd, bool owns_fd, std::string target = "", std::string temporary = "")
      : kind_(kind), fd_(fd), owns_fd_(owns_fd), target_(std::move(target)), temporary_(std::move(temporary)) {}
  ~HostTextStream() { Abandon(); }

  int fd() const { return fd_; }
  int ReadLine(std::string* line);
  int AtEnd(bool* at_end);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  // Makes the written text the file's content; returns 0 or a DOS error.
  // Either way the descriptor is closed afterwards.
  int Commit();

 private:
  int Fill();
  size_t NextStop();  // the first CR, LF or Ctrl-Z at or after pos_, or end_
  int FlushOut();
  int WriteOut(std::string_view bytes);
  int CommitRewrite();
  int CommitTemporary();
  int CommitAppend();
  int CloseDescriptor();
  void Abandon();

  OpenRequest kind_;
  int fd_;
  bool owns_fd_;
  std::string target_;
  std::string temporary_;  // NAME.$$$ for a rewrite; removed unless committed

  // Reading. The buffer holds bytes [pos_, end_) not yet consumed.
  std::unique_ptr<char[]> in_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_host_end_ = false;
  bool at_ctrl_z_ = false;
  bool skip_lf_ = false;  // a CR ended the last block: an LF that follows belongs to it

  // Writing: a block not yet written (for an append, all of the new text).
  std::string out_;
  uint64_t written_ = 0;            // bytes written to the descriptor so far
  uint64_t started_writeback_ = 0;  // of which the disk was asked to take
};

int HostTextStream::Fill() {
  if (at_host_end_) return 0;
  if (!in_) in_.reset(new char[kReadBlock]);
  ssize_t got = host::Read(fd_, in_.get(), kReadBlock);
  if (got < 0) return ReadError();
  pos_ = 0;
  end_ = static_cast<size_t>(got);
  at_host_end_ = got == 0;
  return 0;
}

size_t HostTextStream::NextStop() {
  return static_cast<size_t>(FindLineStop(in_.get() + pos_, in_.get() + end_) - in_.get());
}

int HostTextStream::ReadLine(std::string* line) {
  line->clear();
  while (!at_ctrl_z_) {
    if (pos_ == end_) {
      if (int error = Fill()) return error;
      if (at_host_end_) break;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (in_[pos_] == '\n') ++pos_;
      continue;
    }
    size_t stop = NextStop();
    line->append(in_.get() + pos_, stop - pos_);
    pos_ = stop;
    if (stop == end_) continue;  // the line goes on in the next block
    char end_char = in_[pos_];
    if (end_char == kCtrlZ) {
      at_ctrl_z_ = true;
      break;
    }
    ++pos_;
    if (end_char == '\r') {
      if (pos_ < end_) {
        if (in_[pos_] == '\n') ++pos_;
      } else {
        skip_lf_ = true;
      }
    }
    break;
  }
  return 0;
}

int HostTextStream::AtEnd(bool* at_end) {
  *at_end = true;
  while (!at_ctrl_z_) {
    if (pos_ == end_) {
      if (int error = Fill()) return error;
      if (at_host_end_) return 0;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (in_[pos_] == '\n') ++pos_;
      continue;
    }
    *at_end = in_[pos_] == kCtrlZ;
    return 0;
  }
  return 0;
}

int HostTextStream::Write(std::string_view text) {
  if (kind_ != OpenRequest::kAppend && out_.size() + text.size() > kWriteBlock) {
    if (int error = FlushOut()) return error;
    if (text.size() >= kWriteBlock) return WriteOut(text);
  }
  if (out_.capacity() == 0 && kind_ != OpenRequest::kAppend) out_.reserve(kWriteBlock);
  out_.append(text);
  return 0;
}

// The common case, a line that fits the block, in one step.
int HostTextStream::WriteLine(std::string_view text) {
  if (out_.size() + text.size() + 2 > out_.capacity() || kind_ == OpenRequest::kAppend) {
    if (int error = Write(text)) return error;
    return Write("\r\n");
  }
  out_.append(text).append("\r\n", 2);
  return 0;
}

int HostTextStream::FlushOut() {
  if (out_.empty()) return 0;
  if (int error = WriteOut(out_)) return error;
  out_.clear();
  return 0;
}

// Large files are handed to the disk as they go, so that the flush at close
// finds little left to wait for.
int HostTextStream::WriteOut(std::string_view bytes) {
  if (host::WriteAll(fd_, bytes.data(), bytes.size()) != 0) return WriteError();
  written_ += bytes.size();
  if (written_ - started_writeback_ >= kWritebackStep) {
    host::StartWriteback(fd_, started_writeback_, written_ - started_writeback_);
    started_writeback_ = written_;
  }
  return 0;
}

int HostTextStream::Commit() {
  int error = 0;
  switch (kind_) {
    case OpenRequest::kRead:
      break;
    case OpenRequest::kRewrite:
      error = CommitRewrite();
      break;
    case OpenRequest::kRewriteTemporary:
      error = CommitTemporary();
      break;
    case OpenRequest::kAppend:
      error = CommitAppend();
      break;
  }
  int close_error = CloseDescriptor();
  if (error == 0 && close_error != 0 && kind_ != OpenRequest::kRead) error = close_error;
  return error;
}

int HostTextStream::CommitTemporary() {
  if (int error = FlushOut()) return error;
  return host::Fsync(fd_) == 0 ? 0 : WriteError();
}

// The new text is whole on disk before its name takes the old file's place,
// so the old file stays until the new one can stand in for it.
int HostTextStream::CommitRewrite() {
  if (int error = CommitTemporary()) return error;
  if (!KeepTargetMode(fd_, target_)) return OpenError();
  if (int error = CloseDescriptor()) return error;
  if (host::Rename(temporary_.c_str(), target_.c_str()) != 0) return OpenError();
  temporary_.clear();
  host::SyncDirectory(DirectoryOf(target_).c_str());
  return 0;
}

// One write adds every new line or, when it fails, the file is put back:
// the bytes a Ctrl-Z cut took away are written again and the length restored.
int HostTextStream::CommitAppend() {
  if (out_.empty()) return 0;  // nothing to add: the file stays as it was
  struct stat st;
  if (host::Fstat(fd_, &st) != 0) return ReadError();
  off_t old_length = st.st_size;
  size_t window = static_cast<size_t>(std::min<off_t>(old_length, kCtrlZWindow + 1));
  std::string tail(window, '\0');
  if (window > 0 && host::PRead(fd_, tail.data(), window, old_length - window) != static_cast<ssize_t>(window)) {
    return ReadError();
  }
  // Only the last 128 bytes are searched; the byte before them is read too,
  // to see whether a cut there leaves a line end.
  size_t search_from = window > kCtrlZWindow ? 1 : 0;
  size_t mark = tail.find(kCtrlZ, search_from);
  off_t cut = mark == std::string::npos ? old_length : old_length - static_cast<off_t>(window - mark);
  size_t kept = mark == std::string::npos ? window : mark;
  bool needs_line_end = cut > 0 && tail[kept - 1] != '\n' && tail[kept - 1] != '\r';
  if (needs_line_end) out_.insert(0, "\r\n");
  std::string cut_tail = tail.substr(kept);

  int error = 0;
  if (cut < old_length && host::Ftruncate(fd_, cut) != 0) {
    error = WriteError();
  } else if (host::PWriteAll(fd_, out_.data(), out_.size(), cut) != 0 || host::Fsync(fd_) != 0) {
    error = WriteError();
  }
  if (error != 0) {
    if (!cut_tail.empty()) host::PWriteAll(fd_, cut_tail.data(), cut_tail.size(), cut);
    host::Ftruncate(fd_, old_length);
  }
  return error;
}

int HostTextStream::CloseDescriptor() {
  if (fd_ < 0 || !owns_fd_) {
    fd_ = -1;
    return 0;
  }
  int result = host::Close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : WriteError();
}

void HostTextStream::Abandon() {
  CloseDescriptor();
  if (!temporary_.empty()) host::Unlink(temporary_.c_str());
  temporary_.clear();
}

namespace {

uint16_t HandleOf(int fd) { return fd >= 0 && fd < kNoHandle ? static_cast<uint16_t>(fd) : kNoHandle; }

uint16_t OpenForReading(TextFileRecord& file) {
  std::string path;
  if (int error = ResolveDosPath(file.name, PathUse::kExisting, &path)) return error;
  int fd = -1;
  if (int error = OpenRegular(path, O_RDONLY, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, fd, true);
  return 0;
}

uint16_t OpenForRewrite(TextFileRecord& file) {
  std::string target;
  if (int error = ResolveDosPath(file.name, PathUse::kNewName, &target)) return error;
  struct stat st;
  if (host::Stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  std::string temporary = RewriteTemporaryName(target);
  int fd = -1;
  if (int error = CreateFresh(temporary, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kRewrite, fd, true, target, temporary);
  return 0;
}

uint16_t OpenForRewriteTemporary(TextFileRecord& file) {
  std::string path;
  if (int error = ResolveDosPath(file.name, PathUse::kNewName, &path)) return error;
  int fd = -1;
  if (int error = CreateFresh(path, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kRewriteTemporary, fd, true);
  return 0;
}

uint16_t OpenForAppend(TextFileRecord& file) {
  std::string path;
  if (int error = ResolveDosPath(file.name, PathUse::kExisting, &path)) return error;
  int fd = -1;
  if (int error = OpenRegular(path, O_RDWR, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kAppend, fd, true);
  return 0;
}

uint16_t TextCloseHandler(TextFileRecord& file) {
  int error = file.stream ? file.stream->Commit() : 0;
  file.stream.reset();
  return static_cast<uint16_t>(error);
}

uint16_t TextOpenHandler(TextFileRecord& file) {
  file.close_handler = TextCloseHandler;
  file.stream.reset();
  uint16_t error = 0;
  switch (file.request) {
    case OpenRequest::kRead:
      error = OpenForReading(file);
      break;
    case OpenRequest::kRewrite:
      error = OpenForRewrite(file);
      break;
    case OpenRequest::kRewriteTemporary:
      error = OpenForRewriteTemporary(file);
      break;
    case OpenRequest::kAppend:
      error = OpenForAppend(file);
      break;
  }
  file.handle = error == 0 ? HandleOf(file.stream->fd()) : kNoHandle;
  return error;
}

bool IsOpen(const TextFileRecord& file) { return file.mode == FileMode::kInput || file.mode == FileMode::kOutput; }

void Open(TextFileRecord& file, OpenRequest request, FileMode mode) {
  if (console::PendingIoError() != 0) return;
  if (IsOpen(file)) {
    Close(file);
    if (console::PendingIoError() != 0) return;
  }
  if (file.mode != FileMode::kClosed) {
    console::SetIoError(kFileNotAssigned);
    return;
  }
  file.request = request;
  file.mode = mode;
  file.buffer_pos = 0;
  file.buffer_end = 0;
  uint16_t error = file.open_handler ? file.open_handler(file) : kFileNotAssigned;
  if (error != 0) {
    console::SetIoError(error);
    file.stream.reset();
    file.mode = FileMode::kClosed;
  }
}

// A record opened by another driver has a handle but no stream yet; its
// first read wraps the handle, which stays that driver's to close.
HostTextStream* InputStream(TextFileRecord& file) {
  if (file.mode != FileMode::kInput) {
    console::SetIoError(kFileNotOpenForInput);
    return nullptr;
  }
  if (!file.stream && file.handle != kNoHandle) {
    file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, file.handle, false);
  }
  if (!file.stream) console::SetIoError(kFileNotOpenForInput);
  return file.stream.get();
}

}  // namespace

TextFileRecord::TextFileRecord() = default;

TextFileRecord::~TextFileRecord() {
  if (stream) {
    stream.reset();
  } else if (IsOpen(*this) && handle != kNoHandle) {
    ::close(handle);
  }
}

void Assign(TextFileRecord& file, std::string_view name) {
  if (IsOpen(file)) file.stream.reset();  // a record reassigned while open loses that file
  file.handle = kNoHandle;
  file.mode = FileMode::kClosed;
  file.buffer_size = sizeof file.own_buffer;
  file.buffer_pos = 0;
  file.buffer_end = 0;
  file.buffer = file.own_buffer;
  file.open_handler = TextOpenHandler;
  file.close_handler = nullptr;
  file.name = std::string(name);
}

void Reset(TextFileRecord& file) { Open(file, OpenRequest::kRead, FileMode::kInput); }
void Rewrite(TextFileRecord& file) { Open(file, OpenRequest::kRewrite, FileMode::kOutput); }
void RewriteTemporary(TextFileRecord& file) { Open(file, OpenRequest::kRewriteTemporary, FileMode::kOutput); }
void Append(TextFileRecord& file) { Open(file, OpenRequest::kAppend, FileMode::kOutput); }

void ReadLine(TextFileRecord& file, std::string* line) {
  line->clear();
  if (console::PendingIoError() != 0) return;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return;
  if (int error = stream->ReadLine(line)) console::SetIoError(error);
}

bool Eof(TextFileRecord& file) {
  if (console::PendingIoError() != 0) return true;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return true;
  bool at_end = true;
  if (int error = stream->AtEnd(&at_end)) console::SetIoError(error);
  return at_end;
}

void Write(TextFileRecord& file, std::string_view text) {
  if (console::PendingIoError() != 0) return;
  if (file.mode != FileMode::kOutput || !file.stream) {
    console::SetIoError(kFileNotOpenForOutput);
    return;
  }
  if (int error = file.stream->Write(text)) console::SetIoError(error);
}

void WriteLine(TextFileRecord& file, std::string_view text) {
  if (console::PendingIoError() != 0) return;
  if (file.mode != FileMode::kOutput || !file.stream) {
    console::SetIoError(kFileNotOpenForOutput);
    return;
  }
  if (int error = file.stream->WriteLine(text)) console::SetIoError(error);
}

void Close(TextFileRecord& file) {
  if (console::PendingIoError() != 0) return;
  if (!IsOpen(file)) {
    console::SetIoError(kFileNotOpen);
    return;
  }
  uint16_t error = file.close_handler ? file.close_handler(file) : 0;
  file.stream.reset();
  file.mode = FileMode::kClosed;
  if (error != 0) console::SetIoError(error);
}

void Erase(std::string_view name) {
  if (console::PendingIoError() != 0) return;
  std::string path;
  if (int error = ResolveDosPath(name, PathUse::kExisting, &path)) {
    console::SetIoError(error);
  } else if (host::Unlink(path.c_str()) != 0) {
    console::SetIoError(OpenError());
  }
}

void Rename(std::string_view from, std::string_view to) {
  if (console::PendingIoError() != 0) return;
  std::string from_path, to_path;
  if (int error = ResolveDosPath(from, PathUse::kExisting, &from_path)) {
    console::SetIoError(error);
  } else if (int error = ResolveDosPath(to, PathUse::kNewName, &to_path)) {
    console::SetIoError(error);
  } else if (from_path != to_path && host::RenameNoReplace(from_path.c_str(), to_path.c_str()) != 0) {
    console::SetIoError(OpenError());  // an existing target is EEXIST: access denied, as on DOS
  }
}

namespace {

// Makes sure the temporary file is whole on disk and carries the target's
// permissions, then puts it in the target's place in one rename.
int ReplaceHostFile(const std::string& temporary, const std::string& target) {
  int fd = host::Open(temporary.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return OpenError();
  int error = 0;
  struct stat st;
  if (host::Fstat(fd, &st) != 0) {
    error = OpenError();
  } else if (!S_ISREG(st.st_mode)) {
    error = kAccessDenied;
  } else if (host::Fsync(fd) != 0) {
    error = WriteError();
  } else if (!KeepTargetMode(fd, target)) {
    error = OpenError();
  }
  host::Close(fd);
  if (error != 0) return error;
  if (host::Rename(temporary.c_str(), target.c_str()) != 0) return OpenError();
  host::SyncDirectory(DirectoryOf(target).c_str());
  return 0;
}

}  // namespace

void ReplaceFile(std::string_view temporary, std::string_view target) {
  if (console::PendingIoError() != 0) return;
  std::string temporary_path, target_path;
  if (int error = ResolveDosPath(temporary, PathUse::kExisting, &temporary_path)) {
    console::SetIoError(error);
  } else if (int error = ResolveDosPath(target, PathUse::kNewName, &target_path)) {
    console::SetIoError(error);
  } else if (temporary_path != target_path) {
    if (int error = ReplaceHostFile(temporary_path, target_path)) console::SetIoError(error);
  }
}

}  // namespace dosfiles
