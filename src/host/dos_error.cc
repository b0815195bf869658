#include "host/dos_error.h"

#include <cerrno>

namespace host {

namespace {

struct ErrnoRow {
  int error_number;
  int dos_error;
};

// Errors whose DOS number does not depend on the step that met them.
constexpr ErrnoRow kFixedErrors[] = {
    {ENOENT, kFileNotFound},  {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},   {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},  {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},  {EBUSY, kAccessDenied},      {ETXTBSY, kAccessDenied},
    {EEXIST, kAccessDenied},  {ENOSPC, kDiskWriteError},   {EDQUOT, kDiskWriteError},
    {EFBIG, kDiskWriteError},
};

}  // namespace

int DosErrorFromErrno(int error_number, IoStep step) {
  for (const ErrnoRow& row : kFixedErrors) {
    if (row.error_number == error_number) return row.dos_error;
  }
  switch (step) {
    case IoStep::kRead:
      return kDiskReadError;
    case IoStep::kWrite:
      return kDiskWriteError;
    case IoStep::kOpen:
      break;
  }
  // An open that fails for a reason DOS has no word for (EIO, ENXIO, EINVAL
  // from a name the file system rejects): the file cannot be had.
  return kAccessDenied;
}

Failure HostCallFailure(IoStep step) {
  const int error_number = errno;
  return runtime::HostFailure(DosErrorFromErrno(error_number, step), error_number);
}

Failure DosFailure(int dos_error) { return runtime::HostFailure(dos_error, 0); }

}  // namespace host
