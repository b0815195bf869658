#include "dosfiles/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosfiles/dos_path.h"
#include "dosfiles/failures.h"
#include "dosfiles/host_text_stream.h"
#include "dosfiles/io_failure.h"
#include "host/dir_lock.h"
#include "host/host_calls.h"
#include "host/owner_rights.h"
#include "host/write_target.h"
#include "host/writer_watch.h"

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
Failure CreateFresh(const host::HostDir& dir, const std::string& name, const host::Owner& owner,
                    mode_t mode, int* fd) {
  const std::string shown = dir.PathOf(name);
  host::HostPlace stale;
  if (Failure failure = host::LookAt(dir, name, &stale)) return failure;
  if (Failure failure = host::CheckStaleTemporary(stale, owner)) return failure;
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
Failure LockForTemporary(const host::HostDir& directory, host::DirectoryLock* lock) {
  Failure failure;
  switch (lock->Acquire(directory, kDirectoryWaitMs, &failure)) {
    case host::DirectoryLock::kHeld:
      return {};
    case host::DirectoryLock::kBusy:
      return runtime::Refused(kAccessDenied, Refusal::kBusyDirectory);
    case host::DirectoryLock::kFailed:
      break;
  }
  return failure;
}

Failure OpenForReading(TextFileRecord& file) {
  host::HostPlace place;
  int fd = -1;
  if (Failure failure = OpenDosFile(file.name, O_RDONLY, &place, &fd)) return failure;
  if (Failure failure = host::RefuseUnlessOwnerCouldRead(place)) {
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
Failure OpenTemporary(TextFileRecord& file, OpenRequest kind, const host::HostPlace& target,
                      const std::string& temporary) {
  host::DirectoryLock lock;
  if (Failure failure = LockForTemporary(target.dir, &lock)) return failure;
  host::Owner owner;
  if (Failure failure = host::OwnerOfTarget(target, &owner)) return failure;
  const struct stat* replaced = target.exists ? &target.st : nullptr;
  if (Failure failure = host::RefuseUnlessOwnerCould(target.dir, owner, replaced)) return failure;
  int fd = -1;
  const mode_t mode = target.exists ? host::TemporaryModeFor(target.st) : host::kNewFileMode;
  if (Failure failure = CreateFresh(target.dir, temporary, owner, mode, &fd)) return failure;
  file.stream = std::make_unique<HostTextStream>(kind, fd, true);
  file.stream->SetTemporary(target, temporary, std::move(lock));
  return target.exists ? host::KeepOwnerOf(fd, target.st) : host::OwnLikeDirectory(fd, target.dir);
}

// The file a rewrite of `name` writes (perhaps a new one), under the rules
// of write_target.h.
Failure RewriteTarget(std::string_view name, host::HostPlace* target) {
  host::HostPlace named;
  if (Failure failure = LookUpFileName(name, PathUse::kNewName, &named)) return failure;
  return host::FindWriteTarget(named, target);
}

Failure OpenForRewrite(TextFileRecord& file) {
  host::HostPlace target;
  if (Failure failure = RewriteTarget(file.name, &target)) return failure;
  return OpenTemporary(file, OpenRequest::kRewrite, target, RewriteTemporaryName(target.name));
}

// The file a copy of `source` would replace, as it is now, and whether it
// may be: the file's own rules, and writers this user can see.
Failure CopyTarget(const HostTextStream& source, host::HostPlace* target) {
  const host::HostPlace& read = source.place();
  if (Failure failure = host::LookAt(read.dir, read.name, target)) return failure;
  if (!target->exists) return DosFailure(kFileNotFound);
  if (!S_ISREG(target->st.st_mode)) return DosFailure(kAccessDenied);
  if (Failure failure = host::CheckWriteTarget(*target, true)) return failure;
  return host::CheckWritersCanBeSeen(source.fd());
}

// A failure about the source of a copy, in the source's name: the record
// opened is the copy's.
Failure InSourcesName(const TextFileRecord& source, Failure failure) {
  return FileFailure("replace", source.name, std::move(failure));
}

// The copy goes beside the file that will be replaced, which is the link's
// target when the source's name is a link. Its name is the one the
// temporary's DOS name has in the source's directory. A refusal about the
// source, or about where its copy goes, is that file's own, and is in its
// name.
Failure OpenForCopy(TextFileRecord& file) {
  TextFileRecord* source = file.copy_of;
  if (source == nullptr || source->mode != FileMode::kInput || !source->stream)
    return DosFailure(kFileNotOpenForInput);
  host::HostPlace target;
  if (Failure failure = CopyTarget(*source->stream, &target))
    return InSourcesName(*source, std::move(failure));
  host::HostPlace temporary;
  if (Failure failure = LookUpDosName(file.name, PathUse::kNewName, &temporary)) return failure;
  Failure failure = OpenTemporary(file, OpenRequest::kCopy, target, temporary.name);
  if (failure.refusal != Refusal::kNone) return InSourcesName(*source, std::move(failure));
  return failure;
}

Failure OpenForAppend(TextFileRecord& file) {
  host::HostPlace named, target;
  if (Failure failure = LookUpFileName(file.name, PathUse::kExisting, &named)) return failure;
  if (Failure failure = host::FindWriteTarget(named, &target)) return failure;
  if (!target.exists) return DosFailure(kFileNotFound);
  int fd = -1;
  if (Failure failure = host::OpenPlace(target, O_RDWR | O_APPEND, &fd)) return failure;
  file.stream = std::make_unique<HostTextStream>(OpenRequest::kAppend, fd, true);
  file.stream->SetSource(std::move(target));
  return {};
}

Failure TextCloseHandler(TextFileRecord& file) {
  Failure failure = file.stream ? file.stream->Commit() : Failure();
  file.stream.reset();
  return failure;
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

Failure TextOpenHandler(TextFileRecord& file) {
  file.close_handler = TextCloseHandler;
  file.stream.reset();
  Failure failure = OpenFor(file);
  file.handle = failure ? kNoHandle : HandleOf(file.stream->fd());
  return failure;
}

bool IsOpen(const TextFileRecord& file) {
  return file.mode == FileMode::kInput || file.mode == FileMode::kOutput;
}

// A failure that says nothing yet of its file gets the record's name.
Failure Named(std::string_view action, const TextFileRecord& file, Failure failure) {
  if (!failure || !failure.action.empty()) return failure;
  return FileFailure(action, file.name, std::move(failure));
}

// Open without the name and host path a failure of the open itself gets.
Failure OpenUnnamed(TextFileRecord& file, OpenRequest request, FileMode mode) {
  if (IsOpen(file)) {
    if (Failure failure = Close(file)) return failure;
  }
  if (file.mode != FileMode::kClosed) return FileFailure("open", file.name, kFileNotAssigned);
  file.request = request;
  file.mode = mode;
  Failure failure = file.open_handler ? file.open_handler(file) : DosFailure(kFileNotAssigned);
  if (failure) {
    file.stream.reset();
    file.mode = FileMode::kClosed;
  }
  return failure;
}

Failure Open(TextFileRecord& file, OpenRequest request, FileMode mode) {
  return Named(ActionOf(request), file, OpenUnnamed(file, request, mode));
}

// A record opened by another driver has a handle but no stream yet; its
// first read wraps the handle, which stays that driver's to close.
Failure InputStream(TextFileRecord& file, HostTextStream** stream) {
  *stream = nullptr;
  if (file.mode != FileMode::kInput) return FileFailure("read", file.name, kFileNotOpenForInput);
  if (!file.stream && file.handle != kNoHandle) {
    file.stream = std::make_unique<HostTextStream>(OpenRequest::kRead, file.handle, false);
  }
  if (!file.stream) return FileFailure("read", file.name, kFileNotOpenForInput);
  *stream = file.stream.get();
  return {};
}

// The stream of a record open for writing.
Failure OutputStream(TextFileRecord& file, HostTextStream** stream) {
  *stream = nullptr;
  if (file.mode != FileMode::kOutput || !file.stream)
    return FileFailure("write", file.name, kFileNotOpenForOutput);
  *stream = file.stream.get();
  return {};
}

}  // namespace

TextFileRecord::TextFileRecord() = default;

TextFileRecord::~TextFileRecord() {
  if (stream) {
    stream.reset();
  } else if (IsOpen(*this) && handle != kNoHandle) {
    // A record dropped while open has no caller left to tell.
    host::Close(handle);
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

Failure Reset(TextFileRecord& file) { return Open(file, OpenRequest::kRead, FileMode::kInput); }
bool ResetSucceeds(TextFileRecord& file) {
  return !OpenUnnamed(file, OpenRequest::kRead, FileMode::kInput);
}
Failure Rewrite(TextFileRecord& file) {
  return Open(file, OpenRequest::kRewrite, FileMode::kOutput);
}
Failure Append(TextFileRecord& file) { return Open(file, OpenRequest::kAppend, FileMode::kOutput); }

Failure RewriteCopy(TextFileRecord& copy, TextFileRecord& source) {
  copy.copy_of = &source;
  return Open(copy, OpenRequest::kCopy, FileMode::kOutput);
}

Failure CommitCopy(TextFileRecord& copy, TextFileRecord& source, bool line_by_line,
                   CopyOutcome* outcome) {
  *outcome = CopyOutcome::kDone;
  if (copy.mode != FileMode::kOutput || !copy.stream || copy.request != OpenRequest::kCopy)
    return FileFailure("write", copy.name, kFileNotOpenForOutput);
  HostTextStream* from = nullptr;
  if (Failure failure = InputStream(source, &from)) return failure;
  Failure failure = copy.stream->CommitOver(*from, line_by_line, outcome);
  if (!failure && *outcome == CopyOutcome::kMore) {
    const host::HostPlace target = copy.stream->place();
    copy.stream = std::make_unique<HostTextStream>(OpenRequest::kCopy, -1, false);
    failure = copy.stream->ContinueByAppending(target);
    if (!failure) return {};
  }
  copy.stream.reset();  // a copy not put in place is removed
  copy.mode = FileMode::kClosed;
  if (!failure) return {};
  *outcome = CopyOutcome::kDone;
  return FileFailure("replace", source.name, std::move(failure));
}

Failure ReadLine(TextFileRecord& file, std::string* line) {
  line->clear();
  HostTextStream* stream = nullptr;
  if (Failure failure = InputStream(file, &stream)) return failure;
  if (Failure failure = stream->ReadLine(line)) {
    line->clear();
    return FileFailure("read", file.name, std::move(failure));
  }
  return {};
}

Failure ReadLinePart(TextFileRecord& file, std::string_view* part, bool* ended, size_t most) {
  *part = {};
  *ended = true;
  HostTextStream* stream = nullptr;
  if (Failure failure = InputStream(file, &stream)) return failure;
  if (Failure failure = stream->ReadLinePart(part, ended, most)) {
    *part = {};
    *ended = true;
    return FileFailure("read", file.name, std::move(failure));
  }
  return {};
}

Failure ReadLineHead(TextFileRecord& file, std::string* head, bool* whole, size_t keep) {
  head->clear();
  *whole = false;
  while (!*whole && head->size() < keep) {
    std::string_view part;
    if (Failure failure = ReadLinePart(file, &part, whole, keep - head->size())) return failure;
    head->append(part);
  }
  return {};
}

Failure SkipLineRest(TextFileRecord& file) {
  for (bool ended = false; !ended;) {
    std::string_view part;
    if (Failure failure = ReadLinePart(file, &part, &ended)) return failure;
  }
  return {};
}

bool ReadFileOwner(const TextFileRecord& file, uid_t* owner) {
  if (file.mode != FileMode::kInput || !file.stream) return false;
  *owner = file.stream->place().st.st_uid;
  return true;
}

Failure ReadLineRun(TextFileRecord& file, std::string_view* run) {
  *run = {};
  HostTextStream* stream = nullptr;
  if (Failure failure = InputStream(file, &stream)) return failure;
  if (Failure failure = stream->ReadRun(run)) {
    *run = {};
    return FileFailure("read", file.name, std::move(failure));
  }
  return {};
}

Failure Eof(TextFileRecord& file, bool* at_end) {
  *at_end = true;
  HostTextStream* stream = nullptr;
  if (Failure failure = InputStream(file, &stream)) return failure;
  if (Failure failure = stream->AtEnd(at_end)) {
    *at_end = true;
    return FileFailure("read", file.name, std::move(failure));
  }
  return {};
}

Failure Write(TextFileRecord& file, std::string_view text) {
  HostTextStream* stream = nullptr;
  if (Failure failure = OutputStream(file, &stream)) return failure;
  return Named("write", file, stream->Write(text));
}

Failure WriteLine(TextFileRecord& file, std::string_view text) {
  HostTextStream* stream = nullptr;
  if (Failure failure = OutputStream(file, &stream)) return failure;
  return Named("write", file, stream->WriteLine(text));
}

Failure WriteLineRuns(TextFileRecord& file, std::span<const std::string_view> pieces) {
  HostTextStream* stream = nullptr;
  if (Failure failure = OutputStream(file, &stream)) return failure;
  return Named("write", file, stream->WriteRuns(pieces));
}

Failure Close(TextFileRecord& file) {
  if (!IsOpen(file)) return FileFailure("close", file.name, kFileNotOpen);
  const char* action = file.mode == FileMode::kInput ? "read" : ActionOf(file.request);
  Failure failure = file.close_handler ? file.close_handler(file) : Failure();
  file.stream.reset();
  file.mode = FileMode::kClosed;
  return Named(action, file, std::move(failure));
}

Failure CheckWritable(std::string_view name) {
  host::HostPlace target;
  if (Failure failure = RewriteTarget(name, &target)) return FileFailure("write", name, failure);
  return {};
}

namespace {

// Whether the file `name` leads to may be replaced by a copy of its text,
// in its own directory.
Failure MayBeReplaced(std::string_view name) {
  host::HostPlace file;
  int fd = -1;
  if (Failure failure = OpenDosFile(name, O_RDONLY, &file, &fd)) return failure;
  Failure failure = host::CheckWriteTarget(file, true);
  if (!failure)
    failure = host::RefuseUnlessOwnerCould(file.dir, {file.st.st_uid, file.st.st_gid}, &file.st);
  if (!failure) failure = host::CheckWritersCanBeSeen(fd);
  host::Close(fd);
  return failure;
}

}  // namespace

Failure CheckReplaceable(std::string_view name) {
  if (Failure failure = MayBeReplaced(name)) return FileFailure("replace", name, failure);
  return {};
}

void RemoveLeftTemporary(std::string_view name) {
  host::HostPlace left;
  struct stat dir;
  if (LookUpFileName(name, PathUse::kExisting, &left) || !S_ISREG(left.st.st_mode) ||
      left.st.st_nlink != 1 || host::Fstat(left.dir.fd(), &dir) != 0)
    return;
  if (host::CheckStaleTemporary(left, host::Owner{dir.st_uid, dir.st_gid})) return;
  // A removal that fails leaves the temporary, which the step that makes
  // it again meets and says so.
  host::UnlinkAt(left.dir.fd(), left.name.c_str(), left.path().c_str());
}

Failure Erase(std::string_view name) {
  host::HostPlace place;
  Failure failure = LookUpFileName(name, PathUse::kExisting, &place);
  if (!failure && host::UnlinkAt(place.dir.fd(), place.name.c_str(), place.path().c_str()) != 0)
    failure = OpenFailure();
  if (failure) return FileFailure("delete", name, std::move(failure));
  return {};
}

Failure Rename(std::string_view from, std::string_view to) {
  host::HostPlace old_place, new_place;
  if (Failure failure = LookUpDosName(from, PathUse::kExisting, &old_place))
    return FileFailure("rename", from, std::move(failure));
  if (Failure failure = LookUpDosName(to, PathUse::kNewName, &new_place))
    return FileFailure("rename to", to, std::move(failure));
  if (old_place.path() != new_place.path() &&
      host::RenameNoReplaceAt(old_place.dir.fd(), old_place.name.c_str(), new_place.dir.fd(),
                              new_place.name.c_str(), new_place.path().c_str()) != 0) {
    // An existing target is EEXIST: access denied, as on DOS.
    return FileFailure("rename to", to, OpenFailure());
  }
  return {};
}

}  // namespace dosfiles
