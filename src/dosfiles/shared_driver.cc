#include "dosfiles/shared_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <iterator>

#include "dosfiles/dos_path.h"
#include "dosfiles/failures.h"
#include "dosfiles/io_failure.h"
#include "host/host_calls.h"
#include "host/write_target.h"

namespace dosfiles {

namespace {

constexpr uint16_t kNoHandle = 0xFFFF;
constexpr uint8_t kCompatibilityMode = 2;  // the share selector, and its byte, for "no driver open"

// Share selector -> open-mode byte, for DOS below 3 and for DOS 3 and later.
struct ShareModeRow {
  uint8_t before_dos3;
  uint8_t dos3_and_later;
};
constexpr ShareModeRow kShareModes[] = {
    {0x00, 0x20},  // read only; others may not write
    {0x01, 0x11},  // write only; others may do nothing
    {0x02, 0x02},  // read and write; compatibility mode
    {0x00, 0x40},  // read only; others may do anything
    {0x01, 0x41},  // write only; others may do anything
};

// The access part of a mode byte as host open flags; false for a code DOS
// does not know. The sharing part needs nothing on the host: a plain open
// takes no lock, so every other process may go on reading and writing.
bool AccessFlags(uint8_t mode_byte, int* flags) {
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  uint8_t access = mode_byte & 0x07;
  if (access >= 3) return false;
  *flags = kAccess[access];
  return true;
}

}  // namespace

uint8_t ShareModeByte(uint8_t selector, uint8_t dos_major) {
  if (selector >= std::size(kShareModes)) return kCompatibilityMode;
  const ShareModeRow& row = kShareModes[selector];
  return dos_major >= 3 ? row.dos3_and_later : row.before_dos3;
}

Failure HandleOpen(const std::string& dos_path, uint8_t mode_byte, uint16_t* handle) {
  *handle = kNoHandle;
  int flags = 0;
  if (!AccessFlags(mode_byte, &flags)) return DosFailure(runtime::kInvalidAccessCode);
  // Only a regular file opens, and a FIFO never blocks the open.
  host::HostPlace file;
  int fd = -1;
  if (Failure failure = OpenDosFile(dos_path, flags, &file, &fd)) return failure;
  if (fd >= kNoHandle) {
    host::Close(fd);
    return DosFailure(kTooManyOpenFiles);
  }
  *handle = static_cast<uint16_t>(fd);
  return {};
}

void HandleClose(uint16_t handle) {
  if (handle != kNoHandle) host::Close(handle);
}

// The name is kept whole: DOS would cut it at 64 characters or at a NUL,
// and either would test another file than the one named. A name with a NUL
// inside is refused by the path lookup instead.
void AssignShared(TextFileRecord& file, std::string_view name) {
  Assign(file, name);
  file.open_handler = SharedOpenHandler;
}

Failure SharedOpenHandler(TextFileRecord& file) {
  file.close_handler = SharedCloseHandler;
  return HandleOpen(file.name, ShareModeByte(kInputShareSelector), &file.handle);
}

Failure SharedCloseHandler(TextFileRecord& file) {
  HandleClose(file.handle);
  return {};
}

bool FileIsPresent(std::string_view name) {
  TextFileRecord file;
  AssignShared(file, name);
  const bool present = ResetSucceeds(file);
  // The driver's close cannot fail: it does not look at DOS's answer.
  if (present) static_cast<void>(Close(file));
  return present;
}

namespace {

// The failures of a presence test that mean there is no file to be had.
bool MeansNotThere(const Failure& failure) {
  if (failure.dos_error == kFileNotFound || failure.dos_error == kPathNotFound) return true;
  switch (failure.refusal) {
    case Refusal::kNotAFile:
    case Refusal::kKernelFile:
    case Refusal::kForeignLink:
    case Refusal::kForeignDirectoryLink:
    case Refusal::kLinkToNothing:
    case Refusal::kLinkLoop:
      return true;
    default:
      return false;
  }
}

}  // namespace

Failure FileIsThere(std::string_view name, bool* there) {
  *there = false;
  host::HostPlace file;
  int fd = -1;
  Failure failure = OpenDosFile(name, O_RDONLY, &file, &fd);
  if (!failure) {
    host::Close(fd);
    *there = true;
    return {};
  }
  if (MeansNotThere(failure)) return {};
  return FileFailure("look for", name, std::move(failure));
}

Failure DeleteEntry(std::string_view name) {
  host::HostPlace place;
  Failure failure = LookUpDosName(name, PathUse::kExisting, &place);
  // Only a name that is not there is nothing to delete; a directory that
  // cannot be searched is a failure like any other.
  if (failure.dos_error == kFileNotFound || failure.dos_error == kPathNotFound) return {};
  if (failure) {
    // As it is.
  } else if (place.name.empty() || S_ISDIR(place.st.st_mode)) {
    failure = runtime::Refused(kAccessDenied, Refusal::kDirectoryNotDeleted);
  } else if (!S_ISLNK(place.st.st_mode) && host::IsReadOnly(place)) {
    failure = runtime::Refused(kAccessDenied, Refusal::kReadOnlyNotDeleted);
  } else if (host::UnlinkAt(place.dir.fd(), place.name.c_str(), place.path().c_str()) != 0) {
    failure = HostCallFailure(IoStep::kOpen);
  }
  if (failure) return FileFailure("delete", name, std::move(failure));
  return {};
}

}  // namespace dosfiles
