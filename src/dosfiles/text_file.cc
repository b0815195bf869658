#include "dosfiles/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosfiles/dir_lock.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/host_calls.h"
#include "dosfiles/host_text_stream.h"
#include "dosfiles/io_failure.h"
#include "dosfiles/owner_rights.h"
#include "dosfiles/write_target.h"
#include "dosfiles/writer_watch.h"
#include "runtime/pending_error.h"

namespace dosfiles {

namespace {

constexpr uint16_t kNoHandle = 0xFFFF;
// Another program rewriting a file in the same directory (a second node's
// instance, through a shared link) is waited for this long.
constexpr int kDirectoryWaitMs = 10000;

Failure OpenFailure() { return HostCallFailure(IoStep::kOpen); }

// NAME.$$$ beside the file: the extension gives way, as the DOS habit has it.
std::string RewriteTemporaryName(const std::string& target) {
  size_t dot = target.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = target.size();
  return target.substr(0, dot) + ".$$$";
}

// Creates `name` in `dir` empty and new: what stood at that name (a
// temporary a stopped run left, a planted symbolic link) is removed first
// when `owner` could remove it (another user's file is refused), and the
// create refuses to follow a link or to reuse an entry that appears
// meanwhile.
Failure CreateFresh(const HostDir& dir, const std::string& name, const Owner& owner, mode_t mode,
                    int* fd) {
  const std::string shown = dir.PathOf(name);
  HostPlace stale;
  if (Failure failure = LookAt(dir, name, &stale)) return failure;
  if (Failure failure = CheckStaleTemporary(stale, owner)) return failure;
  if (stale.exists && host::UnlinkAt(dir.fd(), name.c_str(), shown.c_str()) != 0 && errno != ENOENT)
    return OpenFailure();
  *fd = host::CreateAt(dir.fd(), name.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW, mode, shown.c_str());
  return *fd < 0 ? OpenFailure() : Failure();
}

uint16_t HandleOf(int fd) {
  return fd >= 0 && fd < kNoHandle ? static_cast<uint16_t>(fd) : kNoHandle;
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
Failure LockForTemporary(const HostDir& directory, DirectoryLock* lock) {
  Failure failure;
  switch (lock->Acquire(directory, kDirectoryWaitMs, &failure)) {
    case DirectoryLock::kHeld:
      return {};
    case DirectoryLock::kBusy:
      return runtime::Refused(kAccessDenied, Refusal::kBusyDirectory);
    case DirectoryLock::kFailed:
      break;
  }
  return failure;
}

Failure OpenForReading(TextFileRecord& file) {
  HostPlace place;
  int fd = -1;
  if (Failure failure = OpenDosFile(file.name, O_RDONLY, &place, &fd)) return failure;
  if (Failure failure = RefuseUnlessOwnerCouldRead(place)) {
    host::Close(fd);
    return failure;
  }
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, fd, true);
  file.stream->SetSource(std::move(place));
  return {};
}

// A temporary that will take `target`'s place, created fresh beside it
// while its directory is held, where the target's owner could make it:
// with the target's permission bits and owner, or, for a new file, as a new
// file is made. Owned so from the start, a temporary that a kill leaves is
// the owner's, never root's.
Failure OpenTemporary(TextFileRecord& file, OpenRequest kind, const HostPlace& target,
                      const std::string& temporary) {
  DirectoryLock lock;
  if (Failure failure = LockForTemporary(target.dir, &lock)) return failure;
  Owner owner;
  if (Failure failure = OwnerOfTarget(target, &owner)) return failure;
  const struct stat* replaced = target.exists ? &target.st : nullptr;
  if (Failure failure = RefuseUnlessOwnerCould(target.dir, owner, replaced)) return failure;
  int fd = -1;
  const mode_t mode = target.exists ? TemporaryModeFor(target.st) : kNewFileMode;
  if (Failure failure = CreateFresh(target.dir, temporary, owner, mode, &fd)) return failure;
  file.stream = std::make_unique<HostTextStream>(kind, fd, true);
  file.stream->SetTemporary(target, temporary, std::move(lock));
  return target.exists ? KeepOwnerOf(fd, target.st) : OwnLikeDirectory(fd, target.dir);
}

// The file a rewrite of `name` writes (perhaps a new one), under the rules
// of write_target.h.
Failure RewriteTarget(std::string_view name, HostPlace* target) {
  HostPlace named;
  if (Failure failure = LookUpFileName(name, PathUse::kNewName, &named)) return failure;
  return FindWriteTarget(named, target);
}

Failure OpenForRewrite(TextFileRecord& file) {
  HostPlace target;
  if (Failure failure = RewriteTarget(file.name, &target)) return failure;
  return OpenTemporary(file, OpenRequest::kRewrite, target, RewriteTemporaryName(target.name));
}

// The file a copy of `source` would replace, as it is now, and whether it
// may be: the file's own rules, and writers this user can see.
Failure CopyTarget(const HostTextStream& source, HostPlace* target) {
  const HostPlace& read = source.place();
  if (Failure failure = LookAt(read.dir, read.name, target)) return failure;
  if (!target->exists) return DosFailure(kFileNotFound);
  if (!S_ISREG(target->st.st_mode)) return DosFailure(kAccessDenied);
  if (Failure failure = CheckWriteTarget(*target, true)) return failure;
  return CheckWritersCanBeSeen(source.fd());
}

// A failure about the source of a copy, left pending in the source's name:
// the record opened is the copy's. Its DOS error, for the copy's handler.
Failure InSourcesName(const TextFileRecord& source, Failure failure) {
  const int dos_error = failure.dos_error;
  FailIo("replace", source.name, std::move(failure));
  return DosFailure(dos_error);
}

// The copy goes beside the file that will be replaced, which is the link's
// target when the source's name is a link. Its name is the one the
// temporary's DOS name has in the source's directory. A refusal about the
// source, or about where its copy goes, is that file's own, and is left
// pending in its name.
Failure OpenForCopy(TextFileRecord& file) {
  TextFileRecord* source = file.copy_of;
  if (source == nullptr || source->mode != FileMode::kInput || !source->stream)
    return DosFailure(kFileNotOpenForInput);
  HostPlace target;
  if (Failure failure = CopyTarget(*source->stream, &target))
    return InSourcesName(*source, std::move(failure));
  HostPlace temporary;
  if (Failure failure = LookUpDosName(file.name, PathUse::kNewName, &temporary)) return failure;
  Failure failure = OpenTemporary(file, OpenRequest::kCopy, target, temporary.name);
  if (failure.refusal != Refusal::kNone) return InSourcesName(*source, std::move(failure));
  return failure;
}

Failure OpenForAppend(TextFileRecord& file) {
  HostPlace named, target;
  if (Failure failure = LookUpFileName(file.name, PathUse::kExisting, &named)) return failure;
  if (Failure failure = FindWriteTarget(named, &target)) return failure;
  if (!target.exists) return DosFailure(kFileNotFound);
  int fd = -1;
  if (Failure failure = OpenPlace(target, O_RDWR | O_APPEND, &fd)) return failure;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kAppend, fd, true);
  file.stream->SetSource(std::move(target));
  return {};
}

// A handler returns the DOS error, as the record's handlers do, and leaves
// the failure's facts in the record for the operation that called it.
uint16_t Answer(TextFileRecord& file, Failure failure) {
  const uint16_t dos_error = static_cast<uint16_t>(failure.dos_error);
  file.failure = std::move(failure);
  return dos_error;
}

uint16_t TextCloseHandler(TextFileRecord& file) {
  Failure failure = file.stream ? file.stream->Commit() : Failure();
  file.stream.reset();
  return Answer(file, std::move(failure));
}

Failure OpenFor(TextFileRecord& file) {
  switch (file.request) {
    case OpenRequest::kRead:
      return OpenForReading(file);
    case OpenRequest::kRewrite:
      return OpenForRewrite(file);
    case OpenRequest::kCopy:
      return OpenForCopy(file);
    case OpenRequest::kAppend:
      break;
  }
  return OpenForAppend(file);
}

uint16_t TextOpenHandler(TextFileRecord& file) {
  file.close_handler = TextCloseHandler;
  file.stream.reset();
  Failure failure = OpenFor(file);
  file.handle = failure ? kNoHandle : HandleOf(file.stream->fd());
  return Answer(file, std::move(failure));
}

// What a handler that failed with `dos_error` said of it.
Failure HandlerFailure(TextFileRecord& file, uint16_t dos_error) {
  if (file.failure.dos_error == dos_error) return std::move(file.failure);
  return DosFailure(dos_error);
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
  file.failure = {};
  uint16_t error = file.open_handler ? file.open_handler(file) : kFileNotAssigned;
  if (error != 0) {
    // A refusal about the source of a copy is already pending in its name.
    if (runtime::PendingIoError() == 0)
      FailIo(ActionOf(request), file.name, HandlerFailure(file, error));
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
  CopyOutcome outcome = CopyOutcome::kDone;
  Failure failure = copy.stream->CommitOver(*from, line_by_line, &outcome);
  if (!failure && outcome == CopyOutcome::kMore) {
    const HostPlace target = copy.stream->place();
    copy.stream = std::make_unique<HostTextStream>(OpenRequest::kCopy, -1, false);
    failure = copy.stream->ContinueByAppending(target);
    if (!failure) return outcome;
  }
  copy.stream.reset();  // a copy not put in place is removed
  copy.mode = FileMode::kClosed;
  if (failure) {
    FailIo("replace", source.name, std::move(failure));
    return CopyOutcome::kDone;
  }
  return outcome;
}

void ReadLine(TextFileRecord& file, std::string* line) {
  line->clear();
  if (runtime::PendingIoError() != 0) return;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return;
  if (Failure failure = stream->ReadLine(line)) FailIo("read", file.name, std::move(failure));
}

std::string_view ReadLinePart(TextFileRecord& file, bool* ended, size_t most) {
  *ended = true;
  if (runtime::PendingIoError() != 0) return {};
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return {};
  std::string_view part;
  if (Failure failure = stream->ReadLinePart(&part, ended, most)) {
    FailIo("read", file.name, std::move(failure));
    *ended = true;
  }
  return part;
}

bool ReadLineHead(TextFileRecord& file, std::string* head, size_t keep) {
  head->clear();
  bool ended = false;
  while (!ended && head->size() < keep)
    head->append(ReadLinePart(file, &ended, keep - head->size()));
  return ended;
}

void SkipLineRest(TextFileRecord& file) {
  bool ended = false;
  while (!ended) ReadLinePart(file, &ended);
}

bool ReadFileOwner(const TextFileRecord& file, uid_t* owner) {
  if (file.mode != FileMode::kInput || !file.stream) return false;
  *owner = file.stream->place().st.st_uid;
  return true;
}

std::string_view ReadLineRun(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return {};
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return {};
  std::string_view run;
  if (Failure failure = stream->ReadRun(&run)) FailIo("read", file.name, std::move(failure));
  return run;
}

bool Eof(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return true;
  HostTextStream* stream = InputStream(file);
  if (stream == nullptr) return true;
  bool at_end = true;
  if (Failure failure = stream->AtEnd(&at_end)) FailIo("read", file.name, std::move(failure));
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
    if (Failure failure = stream->Write(text)) FailIo("write", file.name, std::move(failure));
  }
}

void WriteLine(TextFileRecord& file, std::string_view text) {
  if (HostTextStream* stream = OutputStream(file)) {
    if (Failure failure = stream->WriteLine(text)) FailIo("write", file.name, std::move(failure));
  }
}

void WriteLineRuns(TextFileRecord& file, std::span<const std::string_view> pieces) {
  if (HostTextStream* stream = OutputStream(file)) {
    if (Failure failure = stream->WriteRuns(pieces)) {
      FailIo("write", file.name, std::move(failure));
    }
  }
}

void Close(TextFileRecord& file) {
  if (runtime::PendingIoError() != 0) return;
  if (!IsOpen(file)) {
    FailIo("close", file.name, kFileNotOpen);
    return;
  }
  const char* action = file.mode == FileMode::kInput ? "read" : ActionOf(file.request);
  file.failure = {};
  uint16_t error = file.close_handler ? file.close_handler(file) : 0;
  file.stream.reset();
  file.mode = FileMode::kClosed;
  if (error != 0) FailIo(action, file.name, HandlerFailure(file, error));
}

void CheckWritable(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  HostPlace target;
  if (Failure failure = RewriteTarget(name, &target)) FailIo("write", name, std::move(failure));
}

namespace {

// Whether the file `name` leads to may be replaced by a copy of its text,
// in its own directory.
Failure MayBeReplaced(std::string_view name) {
  HostPlace file;
  int fd = -1;
  if (Failure failure = OpenDosFile(name, O_RDONLY, &file, &fd)) return failure;
  Failure failure = CheckWriteTarget(file, true);
  if (!failure)
    failure = RefuseUnlessOwnerCould(file.dir, {file.st.st_uid, file.st.st_gid}, &file.st);
  if (!failure) failure = CheckWritersCanBeSeen(fd);
  host::Close(fd);
  return failure;
}

}  // namespace

void CheckReplaceable(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  if (Failure failure = MayBeReplaced(name)) FailIo("replace", name, std::move(failure));
}

void RemoveLeftTemporary(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  HostPlace left;
  struct stat dir;
  if (LookUpFileName(name, PathUse::kExisting, &left) || !S_ISREG(left.st.st_mode) ||
      left.st.st_nlink != 1 || host::Fstat(left.dir.fd(), &dir) != 0)
    return;
  if (CheckStaleTemporary(left, Owner{dir.st_uid, dir.st_gid})) return;
  host::UnlinkAt(left.dir.fd(), left.name.c_str(), left.path().c_str());
}

void Erase(std::string_view name) {
  if (runtime::PendingIoError() != 0) return;
  HostPlace place;
  Failure failure = LookUpFileName(name, PathUse::kExisting, &place);
  if (!failure && host::UnlinkAt(place.dir.fd(), place.name.c_str(), place.path().c_str()) != 0)
    failure = OpenFailure();
  if (failure) FailIo("delete", name, std::move(failure));
}

void Rename(std::string_view from, std::string_view to) {
  if (runtime::PendingIoError() != 0) return;
  HostPlace old_place, new_place;
  if (Failure failure = LookUpDosName(from, PathUse::kExisting, &old_place)) {
    FailIo("rename", from, std::move(failure));
  } else if (Failure failure = LookUpDosName(to, PathUse::kNewName, &new_place)) {
    FailIo("rename to", to, std::move(failure));
  } else if (old_place.path() != new_place.path() &&
             host::RenameNoReplaceAt(old_place.dir.fd(), old_place.name.c_str(), new_place.dir.fd(),
                                     new_place.name.c_str(), new_place.path().c_str()) != 0) {
    // An existing target is EEXIST: access denied, as on DOS.
    FailIo("rename to", to, OpenFailure());
  }
}

}  // namespace dosfiles
