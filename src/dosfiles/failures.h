// The failure vocabulary of the DOS model by its short names: the failure
// record and the DOS error numbers (runtime/), and the host's errors as DOS
// errors (host/dos_error.h).
#ifndef QUOXCFG_DOSFILES_FAILURES_H_
#define QUOXCFG_DOSFILES_FAILURES_H_

#include "host/dos_error.h"

namespace dosfiles {

using host::DosFailure;
using host::HostCallFailure;
using host::IoStep;
using runtime::Failure;
using runtime::Refusal;

using runtime::kAccessDenied;
using runtime::kDiskReadError;
using runtime::kDiskWriteError;
using runtime::kFileNotAssigned;
using runtime::kFileNotFound;
using runtime::kFileNotOpen;
using runtime::kFileNotOpenForInput;
using runtime::kFileNotOpenForOutput;
using runtime::kPathNotFound;
using runtime::kTooManyOpenFiles;

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_FAILURES_H_
