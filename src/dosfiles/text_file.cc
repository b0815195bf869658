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
#include "dosfiles/write_target.h"
#include "dosfiles/writer_watch.h"
#include "runtime/pending_error.h"

namespace dosfiles {

namespace {

constexpr uint16_t kNoHandle = 0xFFFF;
// Another program rewriting a file in the same directory (a second node's
// instance, through a shared link) is waited for this long.
constexpr int kDirectoryWaitMs = 10000;

int OpenError() { return DosErrorFromErrno(errno, IoStep::kOpen); }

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
