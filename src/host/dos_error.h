// Host errors as DOS error numbers, and failures as the host layer makes
// them (runtime/failure.h).
#ifndef QUOXCFG_HOST_DOS_ERROR_H_
#define QUOXCFG_HOST_DOS_ERROR_H_

#include "runtime/exit_codes.h"
#include "runtime/failure.h"

namespace host {

using runtime::Failure;
using runtime::Refusal;

using runtime::kAccessDenied;
using runtime::kDiskReadError;
using runtime::kDiskWriteError;
using runtime::kFileNotFound;
using runtime::kPathNotFound;
using runtime::kTooManyOpenFiles;

enum class IoStep { kOpen, kRead, kWrite };

// Missing file 2; missing directory or not a directory 3; too many open files
// 4; permission, read-only file system, a directory where a file is wanted or
// a busy file 5; a failing write (no space, I/O error) 101; a failing read 100.
int DosErrorFromErrno(int error_number, IoStep step);

// The failure of the host call that has just failed, from errno: its DOS
// error for `step`, with the host's error as the reason.
Failure HostCallFailure(IoStep step);
// A failure with nothing to say but its DOS error (a misuse of a record).
Failure DosFailure(int dos_error);

}  // namespace host

#endif  // QUOXCFG_HOST_DOS_ERROR_H_
