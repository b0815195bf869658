#include "dosfiles/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "dosfiles/dir_lock.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/host_calls.h"
#include "dosfiles/io_failure.h"
#include "dosfiles/write_target.h"
#include "dosfiles/writer_watch.h"
#include "runtime/pending_error.h"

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
constexpr char kCtrlZ = 0x1A;
constexpr size_t kCtrlZWindow = 128;  // DOS looks for an end-of-text mark this far back
constexpr uint16_t kNoHandle = 0xFFFF;
// Another program rewriting a file in the same directory (a second node's
// instance, through a shared link) is waited for this long.
constexpr int kDirectoryWaitMs = 10000;
// A file that another writer still holds open for writing is waited for
// this long after it was replaced, so that a late write to it is seen.
constexpr int kWriterWaitMs = 2000;
// Reads an append's tail again while the file moves under it.
constexpr int kTailAttempts = 5;
// A file replaced again and again because writers keep writing to the very
// copies put in its place: at some point the program must stop.
constexpr int kMaxCopyRounds = 50;

// The size of the reader's blocks: kReadBlockBytes, unless a test set another.
size_t g_read_block = kReadBlockBytes;

int OpenError() { return DosErrorFromErrno(errno, IoStep::kOpen); }
int ReadError() { return DosErrorFromErrno(errno, IoStep::kRead); }
int WriteError() { return DosErrorFromErrno(errno, IoStep::kWrite); }

// NAME.$$$ beside the file: the extension gives way, as the DOS habit has it.
std::string RewriteTemporaryName(const std::string& target) {
  size_t dot = target.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = target.size();
  return target.substr(0, dot) + ".$$$";
}

// Creates `name` in `dir` empty and new: whatever stood at that name (a
// stale file, a planted symbolic link) is removed first, and the create
// refuses to follow a link or to reuse an entry that appears meanwhile.
int CreateFresh(const HostDir& dir, const std::string& name, mode_t mode, int* fd) {
  const std::string shown = dir.PathOf(name);
  if (host::UnlinkAt(dir.fd(), name.c_str(), shown.c_str()) != 0 && errno != ENOENT)
    return OpenError();
  *fd = host::CreateAt(dir.fd(), name.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW, mode, shown.c_str());
  return *fd < 0 ? OpenError() : 0;
}

// Opens one of this process's own descriptors again, by its name in /proc,
// as a regular file.
int ReopenDescriptor(int fd, int flags, int* reopened) {
  *reopened = host::Open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags | O_NONBLOCK);
  if (*reopened < 0) return OpenError();
  struct stat st;
  if (host::Fstat(*reopened, &st) == 0 && S_ISREG(st.st_mode)) return 0;
  host::Close(*reopened);
  *reopened = -1;
  return kAccessDenied;
}

// What tells one state of a file from another: a writer that appends or
// rewrites it in place changes its size or times, one that replaces it
// changes its inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
};

FileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

// Whether the text of a file is as stamped. The change time is left out:
// taking the file's name away from it (the rename that replaced it) changes
// that time, and nothing else.
bool SameText(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && SameTime(a.modified, b.modified);
}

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

#ifdef __SSE2__
// The places p[0] .. p[15] that break a run of plain lines, as bits: a
// Ctrl-Z, a CR whose next byte is no LF, a byte that is no CR before an LF.
// Reads p[0] .. p[16].
inline unsigned RunBreaks(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i breaks = _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)),
                                _mm_cmpeq_epi8(here, ctrl_z));
  return static_cast<unsigned>(_mm_movemask_epi8(breaks));
}
#endif

// The end of the run of whole lines at `begin` that each end in CR LF,
// with no other CR or LF and no Ctrl-Z among them, up to the last such line
// end before `end`: the lines a pass may take as they stand.
const char* PlainLinesEnd(const char* begin, const char* end) {
  if (begin == end || *begin == '\n') return begin;
  const char* p = begin;
#ifdef __SSE2__
  for (; end - p >= 33; p += 32) {
    if ((RunBreaks(p) | RunBreaks(p + 16)) != 0) break;
  }
  for (; end - p >= 17; p += 16) {
    if (unsigned mask = RunBreaks(p)) {
      p += __builtin_ctz(mask);
      break;
    }
  }
#endif
  while (end - p >= 2 && (p[0] == '\r') == (p[1] == '\n') && p[0] != kCtrlZ) ++p;
  // Every LF up to p has its CR; p itself may be the last line's LF.
  const void* last_lf = ::memrchr(begin, '\n', static_cast<size_t>(p - begin) + 1);
  return last_lf == nullptr ? begin : static_cast<const char*>(last_lf) + 1;
}

// The bytes of a file's end that a copy remembers, to tell later whether
// the file only grew after them (another writer appended) or changed.
constexpr size_t kTailKept = 4096;

void KeepTail(std::string* tail, std::string_view bytes) {
  if (bytes.size() >= kTailKept) {
    tail->assign(bytes.substr(bytes.size() - kTailKept));
    return;
  }
  tail->append(bytes);
  if (tail->size() > kTailKept) tail->erase(0, tail->size() - kTailKept);
}

// A file that held a name while a copy replaced it: open, so that a late
// write to it can still be seen after the rename took the name away.
struct HeldFile {
  int fd = -1;
  bool owns_fd = false;  // else it is the source stream's own descriptor
  FileStamp stamp;       // its state when its text was read or written
  bool tail_known = false;
  std::string tail;        // its last bytes then, when known
  bool displaced = false;  // a rename of ours took its name: its last close frees it

  // A file that lost its name may be large, and is let go of in the background.
  void Close() {
    if (owns_fd && fd >= 0) {
      if (displaced) {
        host::CloseLater(fd);
      } else {
        host::Close(fd);
      }
    }
    fd = -1;
    owns_fd = false;
  }
};

// Whether `held` only grew since it was stamped: its old end is still there.
bool OnlyGrew(const HeldFile& held, const FileStamp& now) {
  if (!held.tail_known || now.size <= held.stamp.size) return false;
  std::string seen(held.tail.size(), '\0');
  off_t at = held.stamp.size - static_cast<off_t>(held.tail.size());
  return host::PRead(held.fd, seen.data(), seen.size(), at) == static_cast<ssize_t>(seen.size()) &&
         seen == held.tail;
}

}  // namespace

// The host side of one open text file: a descriptor, a large buffer, and
// what must happen at close for the kind of opening.
class HostTextStream {
 public:
  HostTextStream(OpenRequest kind, int fd, bool owns_fd)
      : kind_(kind), fd_(fd), owns_fd_(owns_fd) {}
  ~HostTextStream() { Abandon(); }

  int fd() const { return fd_; }
  int ReadLine(std::string* line);
  int ReadRun(std::string_view* run);
  int AtEnd(bool* at_end);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  int WriteRuns(std::span<const std::string_view> pieces);
  // Makes the written text the file's content; returns 0 or a DOS error.
  // Either way the descriptor is closed afterwards.
  int Commit();

  // A stream that reads a file that may be replaced: where it lies, whether
  // the links that led to it may be followed for a write, and how the file
  // looked when reading began.
  void SetSource(HostPlace place, bool trusted);
  // A stream that writes the temporary `temporary` beside `target`, which
  // Commit or CommitOver renames to the target's name; the temporary is
  // removed if it is never committed.
  void SetTemporary(HostPlace target, std::string temporary, DirectoryLock lock);
  // Puts this copy in the place of the file that `source` reads, or (for a
  // copy continued by appending) adds its text to that place; see
  // CommitCopy. `source` is then ready for what the outcome asks.
  int CommitOver(HostTextStream& source, bool line_by_line, CopyOutcome* outcome);
  // Turns this stream into the continuation of a copy: its text is appended
  // to the file at `target`'s name, the copy now in place.
  int ContinueByAppending(const HostPlace& target);
  // A source's file, or a temporary's target.
  const HostPlace& place() const { return place_; }
  bool trusted() const { return trusted_; }

 private:
  int Fill();
  size_t NextStop();  // the first CR, LF or Ctrl-Z at or after pos_, or end_
  int FlushOut();
  int WriteOut(std::string_view bytes);
  int WriteOutWithPending(std::span<const std::string_view> pieces);
  void KeepTailOf(std::span<const struct iovec> pieces);
  // Counts what was written, and hands the disk what has gathered.
  void CountWritten(uint64_t bytes);
  int FlushToDisk();
  int CommitRewrite();
  int KeepAttributesOfFileAtName();
  int CommitAppend();
  // What an append did to the end-of-text marks, to undo it.
  struct EndMarks {
    off_t cut = 0;         // where the new text goes: the end, or where marks were cut
    std::string cut_tail;  // the marks cut there
    off_t blanked_at = 0;  // where marks were blanked, with the bytes that stood there
    std::string blanked;
    bool needs_line_end = false;  // what is kept does not end in a line end
  };
  int ReadStableTail(std::string* tail, FileStamp* before, FileStamp* after);
  int Overwrite(off_t at, std::string_view bytes);
  int ClearEndMarks(EndMarks* marks);
  void UndoAppend(off_t start, const EndMarks& marks);
  int PutInPlace();
  int CloseDescriptor();
  void Abandon();
  // For a source: read again from `offset` of this same file (Rewind), of the
  // file its name now leads to (Reopen), or of a file that held the name.
  int Rewind(off_t offset = 0);
  int Reopen();
  void ReadFrom(HeldFile held);
  int StampNow(FileStamp* stamp);
  int CheckBehindRename(HeldFile displaced, bool line_by_line, CopyOutcome* outcome);
  int CheckSourceStillThere(const HostTextStream& source, bool* changed);
  HeldFile HoldForReading() const;
  // Reading reached the file's end (not an end-of-text mark before it).
  bool ReadToItsEnd() const { return at_host_end_ && !at_ctrl_z_; }

  OpenRequest kind_;
  int fd_;
  bool owns_fd_;
  bool fd_displaced_ = false;  // a rename of ours took the name of the file fd_ reads
  HostPlace place_;            // a source's file; a temporary's target
  bool trusted_ = true;        // a source: the links that led to it may be followed
  std::string temporary_;      // its name beside the target, removed unless committed
  DirectoryLock lock_;         // the temporary's directory, while it exists

  // A source. `read_` is how the file looked when reading began (at
  // `read_from_`); `at_name_` is the file its name must lead to when a copy
  // replaces it: the one read, or the copy put there by the last pass.
  FileStamp read_;
  off_t read_from_ = 0;
  HeldFile at_name_;
  int passes_ = 0;         // copies thrown away before their rename
  int rounds_ = 0;         // copies made in all
  std::string tail_read_;  // the last bytes of the file, once reading reached its end
  // A copy: the last bytes written.
  std::string tail_written_;

  // Reading. The buffer holds bytes [pos_, end_) not yet consumed.
  struct FreeBuffer {
    void operator()(char* buffer) const { std::free(buffer); }
  };
  std::unique_ptr<char[], FreeBuffer> in_;
  const size_t block_ = g_read_block;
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

void HostTextStream::SetSource(HostPlace place, bool trusted) {
  place_ = std::move(place);
  trusted_ = trusted;
  struct stat st;
  if (host::Fstat(fd_, &st) == 0) read_ = StampOf(st);
  at_name_ = HeldFile{fd_, false, read_};
}

void HostTextStream::SetTemporary(HostPlace target, std::string temporary, DirectoryLock lock) {
  place_ = std::move(target);
  temporary_ = std::move(temporary);
  lock_ = std::move(lock);
}

int HostTextStream::StampNow(FileStamp* stamp) {
  struct stat st;
  if (host::Fstat(fd_, &st) != 0) return ReadError();
  *stamp = StampOf(st);
  return 0;
}

int HostTextStream::Rewind(off_t offset) {
  if (::lseek(fd_, offset, SEEK_SET) != offset) return ReadError();
  pos_ = end_ = 0;
  at_host_end_ = at_ctrl_z_ = skip_lf_ = false;
  tail_read_.clear();
  read_from_ = offset;
  return StampNow(&read_);
}

int HostTextStream::Reopen() {
  at_name_.Close();
  CloseDescriptor();
  owns_fd_ = true;
  if (int error = LookAt(place_.dir, place_.name, &place_)) return error;
  if (!place_.exists) return kFileNotFound;
  if (int error = OpenPlace(place_, O_RDONLY, &fd_)) return error;
  if (int error = Rewind()) return error;
  at_name_ = HeldFile{fd_, false, read_};
  return 0;
}

// Reading goes on in a file that held the name: the newest text is there.
void HostTextStream::ReadFrom(HeldFile held) {
  if (held.fd == fd_) return;
  CloseDescriptor();
  fd_ = held.fd;
  owns_fd_ = held.owns_fd;
  fd_displaced_ = held.displaced;
}

int HostTextStream::Fill() {
  if (at_host_end_) return 0;
  if (!in_) {
    const size_t pages = (block_ + kPageBytes - 1) / kPageBytes;
    in_.reset(static_cast<char*>(std::aligned_alloc(kPageBytes, pages * kPageBytes)));
    if (!in_) throw std::bad_alloc();
  }
  const size_t last = end_;  // the block just used up is still in the buffer
  ssize_t got = host::Read(fd_, in_.get(), block_);
  if (got < 0) return ReadError();
  if (got == 0) KeepTail(&tail_read_, std::string_view(in_.get(), last));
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

int HostTextStream::ReadRun(std::string_view* run) {
  *run = {};
  if (at_ctrl_z_ || skip_lf_) return 0;
  if (pos_ == end_) {
    if (int error = Fill()) return error;
    if (at_host_end_) return 0;
  }
  const char* begin = in_.get() + pos_;
  const char* end = PlainLinesEnd(begin, in_.get() + end_);
  *run = std::string_view(begin, static_cast<size_t>(end - begin));
  pos_ += run->size();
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

// Large runs go out straight from where they lie, after the text still
// waiting in the block; small ones are gathered like lines. An append's
// text is all kept for its one write at the end.
int HostTextStream::WriteRuns(std::span<const std::string_view> pieces) {
  size_t bytes = 0;
  for (std::string_view piece : pieces) bytes += piece.size();
  if (kind_ == OpenRequest::kAppend || bytes < g_read_block / kSmallRunShare) {
    for (std::string_view piece : pieces) {
      if (int error = Write(piece)) return error;
    }
    return 0;
  }
  return WriteOutWithPending(pieces);
}

// One call for the waiting block and as many pieces as one call takes.
int HostTextStream::WriteOutWithPending(std::span<const std::string_view> pieces) {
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
  KeepTail(&tail_written_, bytes);
  CountWritten(bytes.size());
  return 0;
}

void HostTextStream::KeepTailOf(std::span<const struct iovec> pieces) {
  for (const struct iovec& piece : pieces) {
    KeepTail(&tail_written_,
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

int HostTextStream::Commit() {
  int error = 0;
  switch (kind_) {
    case OpenRequest::kRead:
      break;
    case OpenRequest::kRewrite:
      error = CommitRewrite();
      break;
    case OpenRequest::kCopy:
      // A copy closed without CommitCopy replaces nothing: it is dropped.
      break;
    case OpenRequest::kAppend:
      error = CommitAppend();
      break;
  }
  int close_error = CloseDescriptor();
  if (error == 0 && close_error != 0 && kind_ != OpenRequest::kRead) error = close_error;
  return error;
}

int HostTextStream::FlushToDisk() {
  if (int error = FlushOut()) return error;
  return host::Fsync(fd_) == 0 ? 0 : WriteError();
}

// The new text is whole on disk before its name takes the old file's place,
// so the old file stays until the new one can stand in for it.
int HostTextStream::PutInPlace() {
  if (int error = CloseDescriptor()) return error;
  if (host::RenameAt(place_.dir.fd(), temporary_.c_str(), place_.name.c_str(),
                     place_.path().c_str()) != 0)
    return OpenError();
  temporary_.clear();
  host::SyncDirectoryAt(place_.dir.fd());
  return 0;
}

// A file written anew keeps the attributes of the file it replaces; a new
// one was given its own when it was created.
int HostTextStream::CommitRewrite() {
  if (int error = FlushToDisk()) return error;
  if (int error = KeepAttributesOfFileAtName()) return error;
  return PutInPlace();
}

// The file that the rewrite replaces, if there is one, is opened to be read
// from, and what is opened is what was looked at. Where there is none (any
// more: another user may have swapped the name meanwhile) the new file is
// owned as a new file is.
int HostTextStream::KeepAttributesOfFileAtName() {
  HostPlace old;
  if (int error = LookAt(place_.dir, place_.name, &old)) return error;
  if (!old.exists || !S_ISREG(old.st.st_mode)) return OwnLikeDirectory(fd_, place_.dir);
  int old_fd = -1;
  if (int error = OpenPlace(old, O_PATH, &old_fd)) return error;
  int error = KeepAttributes(fd_, old_fd, old.st);
  host::Close(old_fd);
  return error;
}

int HostTextStream::CommitOver(HostTextStream& source, bool line_by_line, CopyOutcome* outcome) {
  *outcome = CopyOutcome::kDone;
  if (kind_ == OpenRequest::kAppend) {
    // The rest of a copy, carried over from the file it replaced: appended,
    // then that file is looked at once more.
    if (int error = CommitAppend()) return error;
    HeldFile read{source.fd_, false, source.read_, source.ReadToItsEnd(), source.tail_read_};
    return source.CheckBehindRename(read, line_by_line, outcome);
  }
  if (int error = FlushToDisk()) return error;
  ++source.rounds_;
  bool changed = false;
  if (int error = CheckSourceStillThere(source, &changed)) return error;
  if (changed) {
    // Until the rename nothing is lost by giving up.
    if (++source.passes_ >= kMaxCopyPasses || source.rounds_ >= kMaxCopyRounds) {
      return Refuse(kAccessDenied, "keeps changing while it is being rewritten: try again later");
    }
    *outcome = CopyOutcome::kAgain;
    return source.Reopen();
  }
  HeldFile placed = HoldForReading();
  if (int error = PutInPlace()) {
    placed.Close();
    return error;
  }
  struct stat now;
  if (placed.fd >= 0 && host::Fstat(placed.fd, &now) == 0) placed.stamp = StampOf(now);
  HeldFile displaced = std::move(source.at_name_);
  displaced.displaced = true;
  if (displaced.fd == source.fd_) {
    source.fd_displaced_ = true;
    displaced.tail_known = source.ReadToItsEnd();
    displaced.tail = source.tail_read_;
  }
  source.at_name_ = std::move(placed);
  return source.CheckBehindRename(std::move(displaced), line_by_line, outcome);
}

// The file the name leads to must still be the one whose text was copied:
// before its attributes are taken, and again just before the rename.
int HostTextStream::CheckSourceStillThere(const HostTextStream& source, bool* changed) {
  struct stat now;
  for (int look = 0; look < 2; ++look) {
    const bool gone = host::StatAt(place_.dir.fd(), place_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW,
                                   place_.path().c_str()) != 0;
    if (gone && errno != ENOENT) return OpenError();
    *changed = gone || !SameFile(StampOf(now), source.at_name_.stamp);
    if (*changed) return 0;
    if (look == 0) {
      if (source.at_name_.fd < 0) return kAccessDenied;
      if (int error = KeepAttributes(fd_, source.at_name_.fd, now)) return error;
    }
  }
  return 0;
}

// The copy stays open for reading, so that a late write to it is seen if a
// later pass has to replace it in turn.
HeldFile HostTextStream::HoldForReading() const {
  HeldFile held{-1, true, {}, true, tail_written_};
  if (ReopenDescriptor(fd_, O_RDONLY, &held.fd) != 0) {
    held.fd = -1;
    held.tail_known = false;
  }
  return held;
}

// A writer that opened the file before the rename took its name away may
// still write to it, and its text must not be lost with it. Once nobody holds
// the file open for writing, its text is final. If it only grew (another
// writer appended), what came is carried over to the file now at the name by
// the same pass, appending; if it changed otherwise, the copy is made again
// from its new text.
int HostTextStream::CheckBehindRename(HeldFile displaced, bool line_by_line, CopyOutcome* outcome) {
  *outcome = CopyOutcome::kDone;
  if (displaced.fd < 0) return 0;
  if (int error = WaitForWritersToClose(displaced.fd, kWriterWaitMs)) {
    displaced.Close();
    return error;
  }
  struct stat st;
  if (host::Fstat(displaced.fd, &st) != 0) {
    displaced.Close();
    return ReadError();
  }
  const FileStamp now = StampOf(st);
  if (SameText(now, displaced.stamp)) {
    if (displaced.fd != fd_) displaced.Close();
    return 0;
  }
  const bool grew = line_by_line && OnlyGrew(displaced, now);
  const off_t from = grew ? displaced.stamp.size : 0;
  ReadFrom(std::move(displaced));
  if (int error = Rewind(from)) return error;
  *outcome = grew ? CopyOutcome::kMore : CopyOutcome::kAgain;
  return 0;
}

int HostTextStream::ContinueByAppending(const HostPlace& target) {
  kind_ = OpenRequest::kAppend;
  temporary_.clear();
  lock_.Release();
  HostPlace now;
  if (int error = LookAt(target.dir, target.name, &now)) return error;
  if (!now.exists) return kFileNotFound;
  if (int error = OpenPlace(now, O_RDWR | O_APPEND, &fd_)) return error;
  owns_fd_ = true;
  SetSource(std::move(now), true);
  return 0;
}

// Reads the file's last `window` bytes (and its state before and after)
// until they hold still while another writer appends meanwhile.
int HostTextStream::ReadStableTail(std::string* tail, FileStamp* before, FileStamp* after) {
  for (int attempt = 0;; ++attempt) {
    if (int error = StampNow(before)) return error;
    size_t window = static_cast<size_t>(std::min<off_t>(before->size, kCtrlZWindow + 1));
    tail->assign(window, '\0');
    if (window > 0 && host::PRead(fd_, tail->data(), window, before->size - window) !=
                          static_cast<ssize_t>(window)) {
      return ReadError();
    }
    if (int error = StampNow(after)) return error;
    if (SameFile(*before, *after) || attempt + 1 == kTailAttempts) return 0;
  }
}

// Writes `bytes` over the file at `at`, in place: pwrite on a descriptor
// opened for appending would add them at the end instead.
int HostTextStream::Overwrite(off_t at, std::string_view bytes) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) return WriteError();
  const int result = host::PWriteAll(fd_, bytes.data(), bytes.size(), at);
  const int error = result == 0 ? 0 : WriteError();
  ::fcntl(fd_, F_SETFL, flags);
  return error;
}

// The end-of-text marks (Ctrl-Z) among the last 128 bytes, where DOS looks
// for them. A tail of nothing but marks is cut, as DOS does, but only from
// the file as it was when it was opened: text that another writer added
// since may follow it. A mark that text follows (another program appended
// after it, not knowing it) is no tail: that text is kept, and the mark is
// turned into a blank, so that neither that text nor the lines appended
// now stand behind a mark where DOS stops reading.
int HostTextStream::ClearEndMarks(EndMarks* marks) {
  std::string tail;
  FileStamp before, after;
  if (int error = ReadStableTail(&tail, &before, &after)) return error;
  const bool still_as_read = SameFile(after, read_) && SameFile(before, after);
  // Only the last 128 bytes are searched; the byte before them is read too,
  // to see whether what is kept ends in a line end.
  const size_t window = tail.size();
  const off_t start = after.size - static_cast<off_t>(window);
  size_t first = tail.find(kCtrlZ, window > kCtrlZWindow ? 1 : 0);
  if (!SameFile(before, after)) first = std::string::npos;
  size_t kept = window;  // the bytes that stay
  if (first != std::string::npos) {
    const size_t text_end = tail.find_last_not_of(kCtrlZ) + 1;  // 0 when all are marks
    if (text_end > first) {
      const off_t at = start + static_cast<off_t>(first);
      std::string clear = tail.substr(first, text_end - first);
      std::replace(clear.begin(), clear.end(), kCtrlZ, ' ');
      if (int error = Overwrite(at, clear)) return error;
      marks->blanked_at = at;
      marks->blanked = tail.substr(first, text_end - first);
      tail.replace(first, clear.size(), clear);
    }
    if (still_as_read) kept = std::max(first, text_end);
  }
  marks->cut = start + static_cast<off_t>(kept);
  marks->needs_line_end = kept > 0 && tail[kept - 1] != '\n' && tail[kept - 1] != '\r';
  marks->cut_tail = tail.substr(kept);
  if (marks->cut_tail.empty()) return 0;
  return host::Ftruncate(fd_, marks->cut) == 0 ? 0 : WriteError();
}

// Puts the file back as it was before a failed append, as far as that is
// this program's to do: only when nothing was appended after the new text.
void HostTextStream::UndoAppend(off_t start, const EndMarks& marks) {
  FileStamp now;
  if (StampNow(&now) != 0) return;
  if (start >= 0) {
    off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end != now.size || host::Ftruncate(fd_, start) != 0) return;
    now.size = start;
  }
  off_t ignored;
  if (!marks.cut_tail.empty() && now.size == marks.cut)
    host::AppendAll(fd_, marks.cut_tail.data(), marks.cut_tail.size(), &ignored);
  if (!marks.blanked.empty()) Overwrite(marks.blanked_at, marks.blanked);
}

// One write adds every new line, at the end of the file as it is then.
int HostTextStream::CommitAppend() {
  if (out_.empty()) return 0;  // nothing to add: the file stays as it was
  EndMarks marks;
  if (int error = ClearEndMarks(&marks)) {
    UndoAppend(-1, marks);
    return error;
  }
  if (marks.needs_line_end) out_.insert(0, "\r\n");
  off_t start = -1;
  if (host::AppendAll(fd_, out_.data(), out_.size(), &start) != 0 || host::Fsync(fd_) != 0) {
    int error = WriteError();
    UndoAppend(start, marks);
    return error;
  }
  return 0;
}

// A file read through a name that a copy took over is let go of in the
// background: its last close may free all of its blocks. Nothing is written
// through such a descriptor, so nothing depends on how its close goes.
int HostTextStream::CloseDescriptor() {
  const bool displaced = fd_displaced_;
  fd_displaced_ = false;
  if (fd_ < 0 || !owns_fd_) {
    fd_ = -1;
    return 0;
  }
  if (displaced) {
    host::CloseLater(fd_);
    fd_ = -1;
    return 0;
  }
  int result = host::Close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : WriteError();
}

void HostTextStream::Abandon() {
  at_name_.Close();
  CloseDescriptor();
  if (!temporary_.empty()) {
    host::UnlinkAt(place_.dir.fd(), temporary_.c_str(), place_.dir.PathOf(temporary_).c_str());
  }
  temporary_.clear();
  lock_.Release();
}

namespace {

uint16_t HandleOf(int fd) {
  return fd >= 0 && fd < kNoHandle ? static_cast<uint16_t>(fd) : kNoHandle;
}

// The DOS name and the phrase of a refusal, for the pending error.
std::string WhyOf(const TextFileRecord& file) {
  std::string phrase = TakeRefusal();
  return phrase.empty() ? std::string() : file.name + " " + phrase;
}

void SetError(std::string_view action, const TextFileRecord& file, int error) {
  FailIo(action, file.name, error, WhyOf(file));
}

// What an opening was for, in the words of the diagnostic line.
const char* ActionOf(OpenRequest request) {
  switch (request) {
    case OpenRequest::kRead:
      return "read";
    case OpenRequest::kAppend:
      return "append to";
    case OpenRequest::kRewrite:
    case OpenRequest::kCopy:
      break;
  }
  return "write";
}

// A temporary in `directory` while no other instance works there.
int LockForTemporary(const HostDir& directory, DirectoryLock* lock) {
  int error = 0;
  switch (lock->Acquire(directory, kDirectoryWaitMs, &error)) {
    case DirectoryLock::kHeld:
      return 0;
    case DirectoryLock::kBusy:
      return Refuse(kAccessDenied, "lies in a directory that another program is rewriting");
    case DirectoryLock::kFailed:
      break;
  }
  return error;
}

uint16_t OpenForReading(TextFileRecord& file) {
  HostPlace place;
  bool trusted = true;
  if (int error = LookUpFile(file.name, &place, &trusted)) return error;
  int fd = -1;
  if (int error = OpenPlace(place, O_RDONLY, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, fd, true);
  file.stream->SetSource(std::move(place), trusted);
  return 0;
}

// A temporary that will take `target`'s place, created fresh beside it
// while its directory is held: with the target's permission bits, or, for
// a new file, as a new file is made.
uint16_t OpenTemporary(TextFileRecord& file, OpenRequest kind, const HostPlace& target,
                       const std::string& temporary) {
  DirectoryLock lock;
  if (int error = LockForTemporary(target.dir, &lock)) return error;
  int fd = -1;
  const mode_t mode = target.exists ? TemporaryModeFor(target.st) : kNewFileMode;
  if (int error = CreateFresh(target.dir, temporary, mode, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(kind, fd, true);
  file.stream->SetTemporary(target, temporary, std::move(lock));
  if (!target.exists) {
    if (int error = OwnLikeDirectory(fd, target.dir)) return error;
  }
  return 0;
}

uint16_t OpenForRewrite(TextFileRecord& file) {
  HostPlace named, target;
  if (int error = LookUpDosName(file.name, PathUse::kNewName, &named)) return error;
  if (named.name.empty()) return kAccessDenied;  // a directory
  if (int error = FindWriteTarget(named, &target)) return error;
  return OpenTemporary(file, OpenRequest::kRewrite, target, RewriteTemporaryName(target.name));
}

// The copy goes beside the file that will be replaced, which is the link's
// target when the source's name is a link. Its name is the one the
// temporary's DOS name has in the source's directory.
uint16_t OpenForCopy(TextFileRecord& file) {
  TextFileRecord* source = file.copy_of;
  if (source == nullptr || source->mode != FileMode::kInput || !source->stream)
    return kFileNotOpenForInput;
  const HostPlace& read = source->stream->place();
  HostPlace target;
  int error = LookAt(read.dir, read.name, &target);
  if (error == 0 && !target.exists) error = kFileNotFound;
  if (error == 0 && !S_ISREG(target.st.st_mode)) error = kAccessDenied;
  if (error == 0) error = CheckWriteTarget(target, source->stream->trusted());
  if (error == 0) error = CheckWritersCanBeSeen(source->stream->fd());
  if (error != 0) {
    FailIo("replace", source->name, error, WhyOf(*source));
    return error;
  }
  HostPlace temporary;
  if (int error = LookUpDosName(file.name, PathUse::kNewName, &temporary)) return error;
  return OpenTemporary(file, OpenRequest::kCopy, target, temporary.name);
}

uint16_t OpenForAppend(TextFileRecord& file) {
  HostPlace named, target;
  if (int error = LookUpDosName(file.name, PathUse::kExisting, &named)) return error;
  if (named.name.empty()) return kAccessDenied;  // a directory
  if (int error = FindWriteTarget(named, &target)) return error;
  if (!target.exists) return kFileNotFound;
  int fd = -1;
  if (int error = OpenPlace(target, O_RDWR | O_APPEND, &fd)) return error;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kAppend, fd, true);
  file.stream->SetSource(std::move(target), true);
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
    case OpenRequest::kCopy:
      error = OpenForCopy(file);
      break;
    case OpenRequest::kAppend:
      error = OpenForAppend(file);
      break;
  }
  file.handle = error == 0 ? HandleOf(file.stream->fd()) : kNoHandle;
  return error;
}

bool IsOpen(const TextFileRecord& file) {
  return file.mode == FileMode::kInput || file.mode == FileMode::kOutput;
}

void Open(TextFileRecord& file, OpenRequest request, FileMode mode) {
  if (runtime::PendingIoError() != 0) return;
  if (IsOpen(file)) {
    Close(file);
    if (runtime::PendingIoError() != 0) return;
  }
  if (file.mode != FileMode::kClosed) {
    FailIo("open", file.name, kFileNotAssigned);
    return;
  }
  file.request = request;
  file.mode = mode;
  TakeRefusal();
  ForgetHostError();
  uint16_t error = file.open_handler ? file.open_handler(file) : kFileNotAssigned;
  if (error != 0) {
    // A refusal about the source of a copy is already pending in its name.
    if (runtime::PendingIoError() == 0) SetError(ActionOf(request), file, error);
    file.stream.reset();
    file.mode = FileMode::kClosed;
  }
}

// A record opened by another driver has a handle but no stream yet; its
// first read wraps the handle, which stays that driver's to close.
HostTextStream* InputStream(TextFileRecord& file) {
  if (file.mode != FileMode::kInput) {
    FailIo("read", file.name, kFileNotOpenForInput);
    return nullptr;
  }
  if (!file.stream && file.handle != kNoHandle) {
    file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, file.handle, false);
  }
  if (!file.stream) FailIo("read", file.name, kFileNotOpenForInput);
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

void SetReadBlockBytesForTesting(size_t bytes) {
  g_read_block = bytes == 0 ? kReadBlockBytes : bytes;
}

void Assign(TextFileRecord& file, std::string_view name) {
  if (IsOpen(file)) file.stream.reset();  // a record reassigned while open loses that file
  file.handle = kNoHandle;
  file.mode = FileMode::kClosed;
  file.open_handler = TextOpenHandler;
  file.close_handler = nullptr;
  file.name = std::string(name);
  file.copy_of = nullptr;
}

void Reset(TextFileRecord& file) { Open(file, OpenRequest::kRead, FileMode::kInput); }
void Rewrite(TextFileRecord& file) { Open(file, OpenRequest::kRewrite, FileMode::kOutput); }
void Append(TextFileRecord& file) { Open(file, OpenRequest::kAppend, FileMode::kOutput); }

void RewriteCopy(TextFileRecord& copy, TextFileRecord& source) {
  copy.copy_of = &source;
  Open(copy, OpenRequest::kCopy, FileMode::kOutput);
}

CopyOutcome CommitCopy(TextFileRecord& copy, TextFileRecord& source, bool line_by_line) {
  if (runtime::PendingIoError() != 0) return CopyOutcome::kDone;
  if (copy.mode != FileMode::kOutput || !copy.stream || copy.request != OpenRequest::kCopy) {
    FailIo("write", copy.name, kFileNotOpenForOutput);
    return CopyOutcome::kDone;
  }
  HostTextStream* from = InputStream(source);
  if (from == nullptr) return CopyOutcome::kDone;
  TakeRefusal();
  ForgetHostError();
  CopyOutcome outcome = CopyOutcome::kDone;
  int error = copy.stream->CommitOver(*from, line_by_line, &outcome);
  if (error == 0 && outcome == CopyOutcome::kMore) {
    const HostPlace target = copy.stream->place();
    copy.stream = std::make_unique<HostTextStream>(OpenRequest::kCopy, -1, false);
    error = copy.stream->ContinueByAppending(target);
    if (error == 0) return outcome;
  }
  copy.stream.reset();  // a copy not put in place is removed
  copy.mode = FileMode::kClosed;
  if (error != 0) {
    SetError("replace", source, error);
    return CopyOutcome::kDone;
  }
  return outcome;
}

void ReadLine(TextFileRecord& file, std::string* line) {
  line->clear();
  if (runtime::PendingIoError() != 0) return;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return;
  if (int error = stream->ReadLine(line)) FailIo("read", file.name, error);
}

std::string_view ReadLineRun(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return {};
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return {};
  std::string_view run;
  if (int error = stream->ReadRun(&run)) FailIo("read", file.name, error);
  return run;
}

bool Eof(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return true;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return true;
  bool at_end = true;
  if (int error = stream->AtEnd(&at_end)) FailIo("read", file.name, error);
  return at_end;
}

namespace {

// The stream of a record open for writing, or nullptr (with the error
// pending) when there is none or an error is pending already.
HostTextStream* OutputStream(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return nullptr;
  if (file.mode != FileMode::kOutput || !file.stream) {
    FailIo("write", file.name, kFileNotOpenForOutput);
    return nullptr;
  }
  return file.stream.get();
}

}  // namespace

void Write(TextFileRecord& file, std::string_view text) {
  if (HostTextStream* stream = OutputStream(file)) {
    if (int error = stream->Write(text)) FailIo("write", file.name, error);
  }
}

void WriteLine(TextFileRecord& file, std::string_view text) {
  if (HostTextStream* stream = OutputStream(file)) {
    if (int error = stream->WriteLine(text)) FailIo("write", file.name, error);
  }
}

void WriteLineRuns(TextFileRecord& file, std::span<const std::string_view> pieces) {
  if (HostTextStream* stream = OutputStream(file)) {
    if (int error = stream->WriteRuns(pieces)) FailIo("write", file.name, error);
  }
}

void Close(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return;
  if (!IsOpen(file)) {
    FailIo("close", file.name, kFileNotOpen);
    return;
  }
  TakeRefusal();
  ForgetHostError();
  const char* action = file.mode == FileMode::kInput ? "read" : ActionOf(file.request);
  uint16_t error = file.close_handler ? file.close_handler(file) : 0;
  file.stream.reset();
  file.mode = FileMode::kClosed;
  if (error != 0) SetError(action, file, error);
}

void CheckWritable(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  TakeRefusal();
  ForgetHostError();
  HostPlace named, target;
  int error = LookUpDosName(name, PathUse::kNewName, &named);
  if (error == 0 && named.name.empty()) error = kAccessDenied;  // a directory
  if (error == 0) error = FindWriteTarget(named, &target);
  if (error != 0) {
    std::string phrase = TakeRefusal();
    FailIo("write", name, error, phrase.empty() ? std::string() : std::string(name) + " " + phrase);
  }
}

void CheckReplaceable(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  TakeRefusal();
  ForgetHostError();
  HostPlace file;
  bool trusted = true;
  int fd = -1;
  int error = LookUpFile(name, &file, &trusted);
  if (error == 0) error = OpenPlace(file, O_RDONLY, &fd);
  if (error == 0) error = CheckWriteTarget(file, trusted);
  if (error == 0) error = CheckWritersCanBeSeen(fd);
  if (fd >= 0) host::Close(fd);
  if (error != 0) {
    std::string phrase = TakeRefusal();
    FailIo("replace", name, error,
           phrase.empty() ? std::string() : std::string(name) + " " + phrase);
  }
}

void Erase(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  ForgetHostError();
  HostPlace place;
  int error = LookUpDosName(name, PathUse::kExisting, &place);
  if (error == 0 && place.name.empty()) error = kAccessDenied;  // a directory
  if (error == 0 && host::UnlinkAt(place.dir.fd(), place.name.c_str(), place.path().c_str()) != 0)
    error = OpenError();
  if (error != 0) FailIo("delete", name, error);
}

void Rename(std::string_view from, std::string_view to) {
  if (runtime::PendingIoError() != 0) return;
  ForgetHostError();
  HostPlace old_place, new_place;
  if (int error = LookUpDosName(from, PathUse::kExisting, &old_place)) {
    FailIo("rename", from, error);
  } else if (int error = LookUpDosName(to, PathUse::kNewName, &new_place)) {
    FailIo("rename to", to, error);
  } else if (old_place.path() != new_place.path() &&
             host::RenameNoReplaceAt(old_place.dir.fd(), old_place.name.c_str(), new_place.dir.fd(),
                                     new_place.name.c_str(), new_place.path().c_str()) != 0) {
    // An existing target is EEXIST: access denied, as on DOS.
    FailIo("rename to", to, OpenError());
  }
}

}  // namespace dosfiles
