// Host errors as DOS error numbers, and failures as the file layer makes
// them (runtime/failure.h).
#ifndef QUOXCFG_DOSFILES_DOS_ERROR_H_
#define QUOXCFG_DOSFILES_DOS_ERROR_H_

#include "runtime/failure.h"

namespace dosfiles {

using runtime::Failure;
using runtime::Refusal;

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;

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

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOS_ERROR_H_
