// A test seam: fault injection for the host calls, for the tests alone.
// Every host call that the program makes on a file or a directory entry
// through host_calls.h (open, create, read, write, fsync, close, rename,
// unlink, ftruncate, stat/fstat and the reading of extended attributes,
// chmod/chown and the setting of them) first asks
// whether it should fail; when it should, the call is not made and it
// returns -1 with errno set to the injected value, exactly as a real failure.
//
// Two ways to ask for a failure:
//   - tests install a hook with SetFaultHook;
//   - the environment variable QUOXCFG_FAULT, read at the first host call,
//     makes a built binary fail. Its value is a comma-separated list of
//     OP:N:ERRNO, meaning "the Nth call (1-based) of kind OP fails with
//     ERRNO". OP is one of open, create, read, write, fsync, close, rename,
//     unlink, truncate, stat, chmod, or any (the Nth host call of any kind).
//     ERRNO is a number or a name: ENOSPC, EIO, EACCES, EROFS, EMFILE,
//     ENOENT, EPERM, EBUSY, EDQUOT.
//     Example: QUOXCFG_FAULT=write:1:ENOSPC fails the first write. OP@NAME
//     counts only the calls of that kind on a path whose last name is NAME:
//     stat@LOGNOW.TXT:1:EIO fails the first stat of LOGNOW.TXT.
// With neither set, the cost per host call is two counter increments. The
// seam is built only into the trees that run the tests (QUOX_FAULT_SEAM):
// in the program an operator installs every host call goes ahead, and
// QUOXCFG_FAULT means nothing.
#ifndef QUOXCFG_HOST_IO_FAULTS_H_
#define QUOXCFG_HOST_IO_FAULTS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class IoOp {
  kOpen,    // opening an existing file or a directory
  kCreate,  // opening with O_CREAT
  kRead,
  kWrite,
  kFsync,
  kClose,
  kRename,
  kUnlink,
  kTruncate,
  kStat,   // stat, lstat, fstat; listing and reading extended attributes
  kChmod,  // fchmod, fchown, setting an extended attribute
};
inline constexpr int kIoOpCount = 11;

struct IoCall {
  IoOp op;
  uint64_t index;     // 1 for the first host call of any kind since the last reset
  uint64_t op_index;  // 1 for the first call of this kind since the last reset
  const char* path;   // the host path, or nullptr for a call on a descriptor
};

// Returns the errno to fail the call with, or 0 to let it go ahead.
using FaultHook = int (*)(const IoCall& call);

// Installs `hook` (nullptr removes it) and restarts the call counters.
void SetFaultHook(FaultHook hook);
// Replaces the faults with those of a QUOXCFG_FAULT-style list and restarts
// the counters. Returns false (and installs none) when the list is malformed.
bool SetFaultList(std::string_view list);
// Counts a host call and returns the errno to inject, or 0.
#if QUOX_FAULT_SEAM
int InjectedFault(IoOp op, const char* path = nullptr);
#else
inline int InjectedFault(IoOp, const char* = nullptr) { return 0; }
#endif
// Host calls counted since the last reset, for tests that pick an index.
uint64_t HostCallCount();

// The name used in QUOXCFG_FAULT for `op`.
std::string_view IoOpName(IoOp op);

}  // namespace host

#endif  // QUOXCFG_HOST_IO_FAULTS_H_
