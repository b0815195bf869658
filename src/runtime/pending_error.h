// The pending I/O error of the DOS run-time model. A failed file operation
// leaves its failure pending; the next operation that tests for I/O errors
// (every console write, and the check the installer makes after each file
// step) turns it into the run-time error stop (console/console.h).
#ifndef QUOXCFG_RUNTIME_PENDING_ERROR_H_
#define QUOXCFG_RUNTIME_PENDING_ERROR_H_

#include "runtime/failure.h"

namespace runtime {

// Leaves `failure` pending, replacing any other.
void Fail(Failure failure);
// The pending DOS error number: 0 when none.
int PendingIoError();
const Failure& PendingFailure();
// Returns the pending code and clears it.
int TakeIoError();

// The failure the run-time error stop was made for, kept for the line the
// program leaves on standard error once the terminal is given back. The
// stop keeps it; nothing else changes it.
void KeepForTheEnd(Failure failure);
const Failure& FailureAtTheEnd();

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_PENDING_ERROR_H_
