#include "dosfiles/dos_error.h"

#include <cerrno>

#include "dosfiles/io_failure.h"

namespace dosfiles {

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

namespace {

int DosErrorFor(int error_number, IoStep step) {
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

}  // namespace

int DosErrorFromErrno(int error_number, IoStep step) {
  int dos_error = DosErrorFor(error_number, step);
  RememberHostError(error_number, dos_error);
  return dos_error;
}

}  // namespace dosfiles
