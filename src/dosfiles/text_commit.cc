// How the text a stream wrote becomes the file's, so that nothing is ever
// left half-written and no other writer's text is lost: a file written anew
// is renamed into place once it is whole on disk; a copy is renamed over the
// file it was made from only while that is still the file that was read,
// and the file it replaced is looked at once more after its last writer let
// go of it; an append goes out in one write at the file's end as it is then.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dosfiles/failures.h"
#include "dosfiles/host_text_stream.h"
#include "dosfiles/line_scan.h"
#include "host/host_calls.h"
#include "host/write_target.h"
#include "host/writer_watch.h"

namespace dosfiles {

namespace {

constexpr size_t kCtrlZWindow = 128;  // DOS looks for an end-of-text mark this far back
// A file that another writer still holds open for writing is waited for
// this long after it was replaced, so that a late write to it is seen.
constexpr int kWriterWaitMs = 2000;
// Reads an append's tail again while the file moves under it.
constexpr int kTailAttempts = 5;
// A file replaced again and again because writers keep writing to the very
// copies put in its place: at some point the program must stop.
constexpr int kMaxCopyRounds = 50;

Failure OpenError() { return HostCallFailure(IoStep::kOpen); }
Failure ReadError() { return HostCallFailure(IoStep::kRead); }
Failure WriteError() { return HostCallFailure(IoStep::kWrite); }

// Opens one of this process's own descriptors again, by its name in /proc,
// as a regular file.
Failure ReopenDescriptor(int fd, int flags, int* reopened) {
  *reopened = host::Open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags | O_NONBLOCK);
  if (*reopened < 0) return OpenError();
  struct stat st;
  if (host::Fstat(*reopened, &st) == 0 && S_ISREG(st.st_mode)) return {};
  host::Close(*reopened);
  *reopened = -1;
  return DosFailure(kAccessDenied);
}

}  // namespace

Failure HostTextStream::Commit() {
  Failure failure;
  switch (kind_) {
    case OpenRequest::kRead:
      break;
    case OpenRequest::kRewrite:
      failure = CommitRewrite();
      break;
    case OpenRequest::kCopy:
      // A copy closed without CommitCopy replaces nothing: it is dropped.
      break;
    case OpenRequest::kAppend:
      failure = CommitAppend();
      break;
  }
  Failure close_failure = CloseDescriptor();
  if (!failure && close_failure && kind_ != OpenRequest::kRead) failure = std::move(close_failure);
  return failure;
}

Failure HostTextStream::FlushToDisk() {
  if (Failure failure = FlushOut()) return failure;
  return host::Fsync(fd_) == 0 ? Failure() : WriteError();
}

// The new text is whole on disk before its name takes the old file's place,
// so the old file stays until the new one can stand in for it.
Failure HostTextStream::PutInPlace(const host::FileStamp* displaced) {
  if (Failure failure = CloseDescriptor()) return failure;
  if (Failure failure = CheckTemporaryAt(temporary_)) return failure;
  if (displaced != nullptr) {
    const int exchanged = host::ExchangeAt(place_.dir.fd(), temporary_.c_str(), place_.name.c_str(),
                                           place_.path().c_str());
    if (exchanged == 0) return KeepDisplaced(*displaced);
    // A file system that cannot swap two names: the file displaced has no
    // name left to be put back under.
    if (errno != EINVAL && errno != ENOSYS) return OpenError();
  }
  if (host::RenameAt(place_.dir.fd(), temporary_.c_str(), place_.name.c_str(),
                     place_.path().c_str()) != 0)
    return OpenError();
  // What the rename took was the name's: whatever stands there now was ours
  // or is the game's, and the copy is not left under another name.
  temporary_ = place_.name;
  if (Failure failure = CheckTemporaryAt(place_.name)) return failure;
  temporary_.clear();
  host::SyncDirectoryAt(place_.dir.fd());
  return {};
}

// After the swap the copy is at the target's name, and the file it
// displaced at the temporary's.
Failure HostTextStream::KeepDisplaced(const host::FileStamp& displaced) {
  displaced_name_ = std::exchange(temporary_, "");
  displaced_id_ = {};
  displaced_id_.st_dev = displaced.device;
  displaced_id_.st_ino = displaced.inode;
  host::SyncDirectoryAt(place_.dir.fd());
  if (host::NameHolds(place_.dir, place_.name, temporary_id_)) return {};
  temporary_ = place_.name;  // taken away again: wherever it is, it goes
  return runtime::Refused(kAccessDenied, Refusal::kSwapped);
}

Failure HostTextStream::CheckTemporaryAt(const std::string& name) {
  if (host::NameHolds(place_.dir, name, temporary_id_)) return {};
  return runtime::Refused(kAccessDenied, Refusal::kSwapped);
}

// A file written anew keeps the attributes of the file it replaces; a new
// one was given its own when it was created.
Failure HostTextStream::CommitRewrite() {
  if (Failure failure = FlushToDisk()) return failure;
  if (Failure failure = KeepAttributesOfFileAtName()) return failure;
  return PutInPlace();
}

// The file that the rewrite replaces, if there is one, is opened to be read
// from, and what is opened is what was looked at. Where there is none (any
// more: another user may have swapped the name meanwhile) the new file is
// owned as a new file is.
Failure HostTextStream::KeepAttributesOfFileAtName() {
  host::HostPlace old;
  if (Failure failure = host::LookAt(place_.dir, place_.name, &old)) return failure;
  if (!old.exists || !S_ISREG(old.st.st_mode)) return host::OwnLikeDirectory(fd_, place_.dir);
  int old_fd = -1;
  if (Failure failure = host::OpenPlace(old, O_PATH, &old_fd)) return failure;
  Failure failure = host::KeepAttributes(fd_, old_fd, old.st);
  host::Close(old_fd);
  return failure;
}

Failure HostTextStream::CommitOver(HostTextStream& source, bool line_by_line,
                                   CopyOutcome* outcome) {
  *outcome = CopyOutcome::kDone;
  if (kind_ == OpenRequest::kAppend) {
    // The rest of a copy, carried over from the file it replaced: appended,
    // then that file is looked at once more.
    if (Failure failure = CommitAppend()) return failure;
    host::HeldFile read{source.fd_, false, source.read_, source.ReadToItsEnd(), source.tail_read_};
    return source.CheckBehindRename(read, line_by_line, outcome);
  }
  if (Failure failure = FlushToDisk()) return failure;
  ++source.rounds_;
  // A writer that holds the file open now would go on writing to the file
  // the copy displaces: it is given its time to close, else the file stays.
  if (source.at_name_.fd >= 0) {
    if (Failure failure = host::WaitForWritersToClose(source.at_name_.fd, kWriterWaitMs))
      return failure;
  }
  bool changed = false;
  if (Failure failure = CheckSourceStillThere(source, &changed)) return failure;
  if (changed) {
    // Until the rename nothing is lost by giving up.
    if (++source.passes_ >= kMaxCopyPasses || source.rounds_ >= kMaxCopyRounds) {
      return runtime::Refused(kAccessDenied, Refusal::kKeepsChanging);
    }
    *outcome = CopyOutcome::kAgain;
    return source.Reopen();
  }
  return ReplaceSource(source, line_by_line, outcome);
}

// The copy takes the source's name, the file it displaces keeps the
// copy's until nobody writes it any more: one that another writer still
// holds when the wait ends is put back in its place, with what it wrote.
Failure HostTextStream::ReplaceSource(HostTextStream& source, bool line_by_line,
                                      CopyOutcome* outcome) {
  host::HeldFile placed = HoldForReading();
  if (Failure failure = PutInPlace(&source.at_name_.stamp)) {
    placed.Close();
    return failure;
  }
  struct stat now;
  if (placed.fd >= 0 && host::Fstat(placed.fd, &now) == 0) placed.stamp = host::StampOf(now);
  host::HeldFile displaced = std::move(source.at_name_);
  displaced.displaced = true;
  if (displaced.fd == source.fd_) {
    source.fd_displaced_ = true;
    displaced.tail_known = source.ReadToItsEnd();
    displaced.tail = source.tail_read_;
  }
  source.at_name_ = std::move(placed);
  if (Failure failure = host::WaitForWritersToClose(displaced.fd, kWriterWaitMs)) {
    PutBack(source.at_name_);
    source.at_name_.Close();
    if (displaced.fd != source.fd_) displaced.Close();
    return failure;
  }
  DropDisplaced();
  return source.CheckBehindRename(std::move(displaced), line_by_line, outcome);
}

// The file displaced goes back to its name, and the copy to its own, when
// nothing was written to the copy meanwhile: else both hold text of
// another writer's, and the copy, in place, stays.
void HostTextStream::PutBack(const host::HeldFile& placed) {
  if (displaced_name_.empty() || placed.fd < 0) return;
  struct stat now;
  if (host::Fstat(placed.fd, &now) != 0 || !host::SameText(host::StampOf(now), placed.stamp) ||
      host::WaitForWritersToClose(placed.fd, 0))
    return;
  if (!host::NameHolds(place_.dir, place_.name, temporary_id_) ||
      !host::NameHolds(place_.dir, displaced_name_, displaced_id_) ||
      host::ExchangeAt(place_.dir.fd(), displaced_name_.c_str(), place_.name.c_str(),
                       place_.path().c_str()) != 0)
    return;
  temporary_ = std::exchange(displaced_name_, "");
  host::SyncDirectoryAt(place_.dir.fd());
}

// The file displaced loses the name it was given: nobody writes it now.
void HostTextStream::DropDisplaced() {
  if (displaced_name_.empty()) return;
  host::RemoveOwnFiles(place_.dir, {displaced_name_}, {displaced_id_});
  displaced_name_.clear();
}

// The file the name leads to must still be the one whose text was copied:
// before its attributes are taken, and again just before the rename.
Failure HostTextStream::CheckSourceStillThere(const HostTextStream& source, bool* changed) {
  struct stat now;
  for (int look = 0; look < 2; ++look) {
    const bool gone = host::StatAt(place_.dir.fd(), place_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW,
                                   place_.path().c_str()) != 0;
    if (gone && errno != ENOENT) return OpenError();
    *changed = gone || !SameFile(host::StampOf(now), source.at_name_.stamp);
    if (*changed) return {};
    if (look == 0) {
      if (source.at_name_.fd < 0) return DosFailure(kAccessDenied);
      if (Failure failure = host::KeepAttributes(fd_, source.at_name_.fd, now)) return failure;
    }
  }
  return {};
}

// The copy stays open for reading, so that a late write to it is seen if a
// later pass has to replace it in turn.
host::HeldFile HostTextStream::HoldForReading() const {
  host::HeldFile held{-1, true, {}, true, tail_written_};
  if (ReopenDescriptor(fd_, O_RDONLY, &held.fd)) {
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
Failure HostTextStream::CheckBehindRename(host::HeldFile displaced, bool line_by_line,
                                          CopyOutcome* outcome) {
  *outcome = CopyOutcome::kDone;
  if (displaced.fd < 0) return {};
  if (Failure failure = host::WaitForWritersToClose(displaced.fd, kWriterWaitMs)) {
    displaced.Close();
    return failure;
  }
  struct stat st;
  if (host::Fstat(displaced.fd, &st) != 0) {
    displaced.Close();
    return ReadError();
  }
  const host::FileStamp now = host::StampOf(st);
  if (host::SameText(now, displaced.stamp)) {
    if (displaced.fd != fd_) displaced.Close();
    return {};
  }
  const bool grew = line_by_line && host::OnlyGrew(displaced, now);
  const off_t from = grew ? displaced.stamp.size : 0;
  ReadFrom(std::move(displaced));
  if (Failure failure = Rewind(from)) return failure;
  *outcome = grew ? CopyOutcome::kMore : CopyOutcome::kAgain;
  return {};
}

Failure HostTextStream::ContinueByAppending(const host::HostPlace& target) {
  kind_ = OpenRequest::kAppend;
  temporary_.clear();
  lock_.Release();
  host::HostPlace now;
  if (Failure failure = host::LookAt(target.dir, target.name, &now)) return failure;
  if (!now.exists) return DosFailure(kFileNotFound);
  if (Failure failure = host::OpenPlace(now, O_RDWR | O_APPEND, &fd_)) return failure;
  owns_fd_ = true;
  SetSource(std::move(now));
  return {};
}

// Reads the file's last `window` bytes (and its state before and after)
// until they hold still while another writer appends meanwhile.
Failure HostTextStream::ReadStableTail(std::string* tail, host::FileStamp* before,
                                       host::FileStamp* after) {
  for (int attempt = 0;; ++attempt) {
    if (Failure failure = StampNow(before)) return failure;
    size_t window = static_cast<size_t>(std::min<off_t>(before->size, kCtrlZWindow + 1));
    tail->assign(window, '\0');
    if (window > 0 && host::PRead(fd_, tail->data(), window, before->size - window) !=
                          static_cast<ssize_t>(window)) {
      return ReadError();
    }
    if (Failure failure = StampNow(after)) return failure;
    if (SameFile(*before, *after) || attempt + 1 == kTailAttempts) return {};
  }
}

// Writes `bytes` over the file at `at`, in place: pwrite on a descriptor
// opened for appending would add them at the end instead.
Failure HostTextStream::Overwrite(off_t at, std::string_view bytes) {
  const int flags = host::StatusFlags(fd_);
  if (flags < 0 || host::SetStatusFlags(fd_, flags & ~O_APPEND) != 0) return WriteError();
  const int result = host::PWriteAll(fd_, bytes.data(), bytes.size(), at);
  Failure failure = result == 0 ? Failure() : WriteError();
  // Without O_APPEND again, the append after this would write where the
  // offset stands, not at the end another writer may have moved.
  if (host::SetStatusFlags(fd_, flags) != 0 && !failure) failure = WriteError();
  return failure;
}

// The end-of-text marks (Ctrl-Z) among the last 128 bytes, where DOS looks
// for them. A tail of nothing but marks is cut, as DOS does, but only from
// the file as it was when it was opened: text that another writer added
// since may follow it. A mark that text follows (another program appended
// after it, not knowing it) is no tail: that text is kept, and the mark is
// turned into a blank, so that neither that text nor the lines appended
// now stand behind a mark where DOS stops reading.
Failure HostTextStream::ClearEndMarks(EndMarks* marks) {
  std::string tail;
  host::FileStamp before, after;
  if (Failure failure = ReadStableTail(&tail, &before, &after)) return failure;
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
      if (Failure failure = Overwrite(at, clear)) return failure;
      marks->blanked_at = at;
      marks->blanked = tail.substr(first, text_end - first);
      tail.replace(first, clear.size(), clear);
    }
    if (still_as_read) kept = std::max(first, text_end);
  }
  marks->cut = start + static_cast<off_t>(kept);
  marks->needs_line_end = kept > 0 && tail[kept - 1] != '\n' && tail[kept - 1] != '\r';
  marks->cut_tail = tail.substr(kept);
  if (marks->cut_tail.empty()) return {};
  return host::Ftruncate(fd_, marks->cut) == 0 ? Failure() : WriteError();
}

// Puts the file back as it was before a failed append, as far as that is
// this program's to do: only when nothing was appended after the new text.
void HostTextStream::UndoAppend(off_t start, const EndMarks& marks) {
  host::FileStamp now;
  if (StampNow(&now)) return;
  if (start >= 0) {
    off_t end = host::Seek(fd_, 0, SEEK_CUR);
    if (end != now.size || host::Ftruncate(fd_, start) != 0) return;
    now.size = start;
  }
  off_t ignored;
  if (!marks.cut_tail.empty() && now.size == marks.cut)
    host::AppendAll(fd_, marks.cut_tail.data(), marks.cut_tail.size(), &ignored);
  // The append has failed already, and that is what the caller is told: a
  // mark that cannot be put back leaves a blank, which hides nothing.
  if (!marks.blanked.empty()) static_cast<void>(Overwrite(marks.blanked_at, marks.blanked));
}

// One write adds every new line, at the end of the file as it is then.
Failure HostTextStream::CommitAppend() {
  if (out_.empty()) return {};  // nothing to add: the file stays as it was
  EndMarks marks;
  if (Failure failure = ClearEndMarks(&marks)) {
    UndoAppend(-1, marks);
    return failure;
  }
  if (marks.needs_line_end) out_.insert(0, "\r\n");
  off_t start = -1;
  if (host::AppendAll(fd_, out_.data(), out_.size(), &start) != 0 || host::Fsync(fd_) != 0) {
    Failure failure = WriteError();
    UndoAppend(start, marks);
    return failure;
  }
  return {};
}

}  // namespace dosfiles
