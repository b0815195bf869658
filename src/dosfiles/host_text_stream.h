// The host side of one open text file: a descriptor, a large buffer, and
// what must happen at close for the kind of opening. Reading and writing
// the bytes are in host_text_stream.cc; how the written text becomes the
// file's (a rename into place, a copy over the file read, an append) is in
// text_commit.cc. Functions return the failure, empty on success.
#ifndef QUOXCFG_DOSFILES_HOST_TEXT_STREAM_H_
#define QUOXCFG_DOSFILES_HOST_TEXT_STREAM_H_

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "dosfiles/failures.h"
#include "dosfiles/text_kinds.h"
#include "host/dir_lock.h"
#include "host/host_dir.h"
#include "host/writer_watch.h"

namespace dosfiles {

// The size of the blocks files opened now are read in (kReadBlockBytes,
// unless a test set another).
size_t ReadBlockBytes();

// The host side of one open text file: a descriptor, a large buffer, and
// what must happen at close for the kind of opening.
class HostTextStream {
 public:
  HostTextStream(OpenRequest kind, int fd, bool owns_fd)
      : kind_(kind), fd_(fd), owns_fd_(owns_fd) {}
  ~HostTextStream() { Abandon(); }

  int fd() const { return fd_; }
  Failure ReadLine(std::string* line);
  Failure ReadLinePart(std::string_view* part, bool* ended, size_t most);
  Failure ReadRun(std::string_view* run);
  Failure AtEnd(bool* at_end);
  Failure Write(std::string_view text);
  Failure WriteLine(std::string_view text);
  Failure WriteRuns(std::span<const std::string_view> pieces);
  // Makes the written text the file's content.
  // Either way the descriptor is closed afterwards.
  Failure Commit();

  // A stream that reads a file that may be replaced: where it lies (reached
  // under the link rule), and how the file looked when reading began.
  void SetSource(host::HostPlace place);
  // A stream that writes the temporary `temporary` beside `target`, which
  // Commit or CommitOver renames to the target's name; the temporary is
  // removed if it is never committed.
  void SetTemporary(host::HostPlace target, std::string temporary, host::DirectoryLock lock);
  // Puts this copy in the place of the file that `source` reads, or (for a
  // copy continued by appending) adds its text to that place; see
  // CommitCopy. `source` is then ready for what the outcome asks.
  Failure CommitOver(HostTextStream& source, bool line_by_line, CopyOutcome* outcome);
  // Turns this stream into the continuation of a copy: its text is appended
  // to the file at `target`'s name, the copy now in place.
  Failure ContinueByAppending(const host::HostPlace& target);
  // A source's file, or a temporary's target.
  const host::HostPlace& place() const { return place_; }

 private:
  Failure Fill();
  Failure ToNextByte(bool* more);
  Failure FlushOut();
  Failure WriteOut(std::string_view bytes);
  Failure WriteOutWithPending(std::span<const std::string_view> pieces);
  void KeepTailOf(std::span<const struct iovec> pieces);
  // Counts what was written, and hands the disk what has gathered.
  void CountWritten(uint64_t bytes);
  Failure FlushToDisk();
  Failure CommitRewrite();
  Failure KeepAttributesOfFileAtName();
  Failure CommitAppend();
  // What an append did to the end-of-text marks, to undo it.
  struct EndMarks {
    off_t cut = 0;         // where the new text goes: the end, or where marks were cut
    std::string cut_tail;  // the marks cut there
    off_t blanked_at = 0;  // where marks were blanked, with the bytes that stood there
    std::string blanked;
    bool needs_line_end = false;  // what is kept does not end in a line end
  };
  Failure ReadStableTail(std::string* tail, host::FileStamp* before, host::FileStamp* after);
  Failure Overwrite(off_t at, std::string_view bytes);
  Failure ClearEndMarks(EndMarks* marks);
  void UndoAppend(off_t start, const EndMarks& marks);
  // Renames the temporary into the target's place; with `displaced` (how
  // the file at the target's name was stamped), swaps the two instead, so
  // that the file displaced keeps a name until it may go (DropDisplaced)
  // or must come back (PutBack).
  Failure PutInPlace(const host::FileStamp* displaced = nullptr);
  Failure KeepDisplaced(const host::FileStamp& displaced);
  Failure ReplaceSource(HostTextStream& source, bool line_by_line, CopyOutcome* outcome);
  void PutBack(const host::HeldFile& placed);
  void DropDisplaced();
  // The temporary is still at its name, and, once renamed, at the target's:
  // another user may swap names in the directory meanwhile.
  Failure CheckTemporaryAt(const std::string& name);
  Failure CloseDescriptor();
  void Abandon();
  // For a source: read again from `offset` of this same file (Rewind), of the
  // file its name now leads to (Reopen), or of a file that held the name.
  Failure Rewind(off_t offset = 0);
  Failure Reopen();
  void ReadFrom(host::HeldFile held);
  Failure StampNow(host::FileStamp* stamp);
  Failure CheckBehindRename(host::HeldFile displaced, bool line_by_line, CopyOutcome* outcome);
  Failure CheckSourceStillThere(const HostTextStream& source, bool* changed);
  host::HeldFile HoldForReading() const;
  // Reading reached the file's end (not an end-of-text mark before it).
  bool ReadToItsEnd() const { return at_host_end_ && !at_ctrl_z_; }

  OpenRequest kind_;
  int fd_;
  bool owns_fd_;
  bool fd_displaced_ = false;    // a rename of ours took the name of the file fd_ reads
  host::HostPlace place_;        // a source's file; a temporary's target
  std::string temporary_;        // its name beside the target, removed unless committed
  struct stat temporary_id_ {};  // the temporary's device and inode
  // After a swap: the temporary's name, which the file displaced holds.
  std::string displaced_name_;
  struct stat displaced_id_ {};
  host::DirectoryLock lock_;  // the temporary's directory, while it exists

  // A source. `read_` is how the file looked when reading began (at
  // `read_from_`); `at_name_` is the file its name must lead to when a copy
  // replaces it: the one read, or the copy put there by the last pass.
  host::FileStamp read_;
  off_t read_from_ = 0;
  host::HeldFile at_name_;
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
  const size_t block_ = ReadBlockBytes();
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

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_HOST_TEXT_STREAM_H_
