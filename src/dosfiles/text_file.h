// The text-file layer. Every operation that can fail returns its failure
// (runtime/failure.h), empty on success, with what was being done to which
// file; the installer's file steps stop the program on one.
//
// Reading: a line ends at CR LF, CR or LF; a Ctrl-Z ends the text; reading past
// the end gives empty lines. ReadLine returns the whole line, however long.
// Writing: every line ends in CR LF. Nothing is ever left half-written, and
// another writer's text is never lost (LORD and the operator's editor go on
// writing these files meanwhile):
//   - Rewrite writes under a temporary name (NAME.$$$) and Close flushes it to
//     disk and renames it into place;
//   - RewriteCopy and CommitCopy replace a file with a copy made from its
//     text (3RDPARTY.HOL ...): the copy is created fresh (a stale one is
//     removed, never written through a symbolic link), flushed, and renamed
//     over the file only while the file is still the one that was read; the
//     file it replaced is let go of in the background (late_close.h), since
//     freeing a large one takes long;
//   - Append keeps the new text in memory and writes it in one go at Close,
//     at the file's end as it is then (O_APPEND), after cutting a tail of
//     Ctrl-Zs among the last 128 bytes (blanking a Ctrl-Z that text follows)
//     and completing a last line that has no line end; if that fails the
//     file is put back as it was, unless another writer has appended after
//     it meanwhile.
// Files that are replaced or appended to follow the rules of write_target.h
// (links, read-only files, owners and attributes); the directory a temporary
// is made in is locked while it exists (dir_lock.h). This file holds the
// records and their open and close handlers; the host side of an open file
// is host_text_stream.h, its commits text_commit.cc.
#ifndef QUOXCFG_DOSFILES_TEXT_FILE_H_
#define QUOXCFG_DOSFILES_TEXT_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "dosfiles/failures.h"
#include "dosfiles/text_kinds.h"

namespace dosfiles {

struct TextFileRecord;
class HostTextStream;

// An open or close handler: the failure, empty on success.
using FileHandler = Failure (*)(TextFileRecord& file);

enum class FileMode { kUnassigned, kClosed, kInput, kOutput };

struct TextFileRecord {
  TextFileRecord();
  ~TextFileRecord();  // closes a host file still open, without committing it
  TextFileRecord(const TextFileRecord&) = delete;
  TextFileRecord& operator=(const TextFileRecord&) = delete;

  uint16_t handle = 0xFFFF;  // DOS handle; 0xFFFF when there is none
  FileMode mode = FileMode::kUnassigned;
  OpenRequest request = OpenRequest::kRead;
  FileHandler open_handler = nullptr;
  FileHandler close_handler = nullptr;
  std::string name;                   // the DOS name, never cut short
  TextFileRecord* copy_of = nullptr;  // for RewriteCopy: the file it will replace

  std::unique_ptr<HostTextStream> stream;  // the host side of an open file
};

// Binds the record to `name` with the layer's own handlers; leaves it closed.
void Assign(TextFileRecord& file, std::string_view name);
// Opens for reading (closing first if open). A record in no known mode is
// refused with error 102. A failure of the open handler is returned and the
// record goes back to closed.
Failure Reset(TextFileRecord& file);
// Reset for a test that asks only whether the open succeeds: a failure is
// not named, so no second look-up is made for the host path of a message.
bool ResetSucceeds(TextFileRecord& file);
Failure Rewrite(TextFileRecord& file);
Failure Append(TextFileRecord& file);

// Replacing a file with a copy made from its text. `source` is open for
// reading (Reset); RewriteCopy creates `copy` (assigned to the temporary's
// DOS name) fresh, beside the file that the source's name leads to, for the
// caller to write. CommitCopy flushes it and, when the source is still the
// file that was read, puts it in the source's place in one rename, with the
// source's owner, group, mode, ACL and extended attributes. Then it looks at
// the file just replaced once more, after its last writer has let go of it,
// since a writer that had it open may have written to it after the rename.
// *outcome says what came of it:
//   - kDone: the copy is in place and nothing was written behind it;
//   - kAgain: the source (or the file the copy replaced) changed: the copy is
//     gone and `source` is open at the start of the newest text; the caller
//     makes its copy again (RewriteCopy first);
//   - kMore: only for `line_by_line` passes, where each line of the copy
//     depends only on lines before it: the file replaced only grew, `source`
//     is open at the text that came, and `copy` appends to the file now in
//     place; the caller's pass goes on with that text and calls CommitCopy
//     again.
// The source stays open. A source that keeps changing before its copy can
// take its place is left as it is and refused with error 5 after
// kMaxCopyPasses copies. A failure about the source is in the source's name.
Failure RewriteCopy(TextFileRecord& copy, TextFileRecord& source);
Failure CommitCopy(TextFileRecord& copy, TextFileRecord& source, bool line_by_line,
                   CopyOutcome* outcome);

// Reads the next line without its line end into *line (empty on failure).
Failure ReadLine(TextFileRecord& file, std::string* line);
// The next part of the line being read, without its line end, straight from
// the reader's buffer (valid until the next read): as much of the line as
// the buffer holds, at most `most` bytes. *ended says whether the line ends
// with this part, its line end taken; else the next call goes on with the
// same line. A line of any length is read part by part in one block's
// memory; past the end of the text every line is empty and ended. On
// failure the part is empty and ended.
Failure ReadLinePart(TextFileRecord& file, std::string_view* part, bool* ended,
                     size_t most = SIZE_MAX);
// How much of a line the program keeps where only the line's beginning
// decides (whether it names the module, the directory QUOXCFG.CFG keeps):
// what follows is read past, or copied part by part, never held. A read
// block, so that a line is looked at the same whether it lies in one block
// (ReadLineRun) or across two.
inline constexpr size_t kLineHeadBytes = kReadBlockBytes;
// Reads the next line's first `keep` bytes into *head. *whole is true when
// that was the whole line; false when it may go on, for ReadLinePart (or
// SkipLineRest) to take the rest.
Failure ReadLineHead(TextFileRecord& file, std::string* head, bool* whole,
                     size_t keep = kLineHeadBytes);
// Reads past the rest of the line being read.
Failure SkipLineRest(TextFileRecord& file);
// The owner of the file open for reading as `file`: the very file its lines
// come from, whatever its name holds by now. False when none is open.
bool ReadFileOwner(const TextFileRecord& file, uid_t* owner);
// For a pass that passes most lines through unchanged (the uninstall
// filter): the lines from the reading position on, straight from the
// reader's buffer and with their line ends, up to the last one that lies
// wholly in the buffer, as long as each ends in CR LF and no Ctrl-Z comes
// first. Empty when the next line is not such a line (a lone CR or LF, a
// Ctrl-Z, a line that goes on past the buffer): ReadLine takes it then.
// Reading goes on after the run; its text is valid until the next read.
Failure ReadLineRun(TextFileRecord& file, std::string_view* run);
// Writes pieces of such runs as they are (each ends in its own CR LF),
// after what was written before.
Failure WriteLineRuns(TextFileRecord& file, std::span<const std::string_view> pieces);
// *at_end: no data is left or a Ctrl-Z comes next (true on failure).
Failure Eof(TextFileRecord& file, bool* at_end);
Failure Write(TextFileRecord& file, std::string_view text);
Failure WriteLine(TextFileRecord& file, std::string_view text);  // text + CR LF
// Closes (committing a Rewrite or an Append; flushing to disk first). A
// commit that fails is returned, but the record is closed all the same and
// nothing half-written is left in place of the file.
Failure Close(TextFileRecord& file);

// The failure that a rewrite of or an append to `name` would meet from the
// rules of write_target.h (a read-only file, a link that is not followed,
// something that is not a file), so that a command can refuse before it
// changes anything. A name that does not exist yet is fine.
Failure CheckWritable(std::string_view name);

// The same for a file that is to be replaced by a copy of its text: it must
// exist, and this user must be able to see whether another program still
// writes it (writer_watch.h).
Failure CheckReplaceable(std::string_view name);

// Removes the temporary `name` (QUOX.$$$, 3RDPARTY.HOL ...) when it is one
// that a run stopped by a kill or a power cut left: a regular file with no
// other name, of the owner of its directory or of the running user, which
// that owner could remove itself. Anything else there is left as it is,
// and so is a look that fails: the step that makes the temporary meets
// either again, and says so.
void RemoveLeftTemporary(std::string_view name);

Failure Erase(std::string_view name);
Failure Rename(std::string_view from, std::string_view to);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_TEXT_FILE_H_
