// A failed file operation as a value: the DOS error number, what was done to
// which file, and why, as facts rather than a sentence. It is filled where
// the failure happens, returned up unchanged (never dropped: the type is
// [[nodiscard]]), and formatted once by each place that shows it: the
// explanation line of the run-time error stop, and the command line's
// diagnostic. An empty one (dos_error 0) is success.
#ifndef QUOXCFG_RUNTIME_FAILURE_H_
#define QUOXCFG_RUNTIME_FAILURE_H_

#include <cstdint>
#include <string>

namespace runtime {

// Why, when the program refused for a reason of its own. kNone: the host's
// error (host_errno), or, without one, the DOS error itself.
enum class Refusal : uint8_t {
  kNone,
  kReadOnly,             // may not be written by this user
  kReadOnlyNotDeleted,   // the auto deletion's read-only file
  kDirectoryNotDeleted,  // the auto deletion's directory
  kForeignLink,          // a symbolic link of another user
  kLinkToNothing,
  kLinkToNonFile,
  kLinkLoop,
  kForeignDirectoryLink,  // detail: the link's host path
  kSwappedDirectory,      // detail: the directory's host path
  kSwapped,               // the file changed between its check and its open
  kKeepsChanging,
  kBusyDirectory,
  kAttributeNotKept,     // detail: the attribute's name
  kAttributeNotDropped,  // detail: the attribute's name
  kOwnerNotKept,         // uid, gid, host_errno
  kOwnerNotGiven,        // uid, gid (the directory's), host_errno
  kForeignHardLink,      // uid, gid
  kUnseenWriters,        // uid
  kBatchLine,            // a directory that cannot stand in QUOX.BAT's lines
  kNotAFile,             // detail: what it is instead ("a FIFO")
  kKernelFile,           // detail: the kernel's file system ("proc")
  kOwnerCouldNot,        // detail: the directory's host path; uid: the file's owner
  kForeignTemporary,     // detail: the temporary's host path; uid: its owner
  kRootsFile,            // uid: the owner of the directory it lies in
  kWriterStillThere,     // detail: the program, its pid and the time waited
  kOwnerCouldNotRead,    // detail: the file's owner ("user 1001"); uid: the directory's owner
  kOwnerCouldNotWrite,   // the same
};

struct [[nodiscard]] Failure {
  int dos_error = 0;  // 0: nothing failed
  Refusal refusal = Refusal::kNone;
  int host_errno = 0;  // the host's error, when it is the reason (or a refusal's part)
  std::string detail;  // the refusal's name or path
  uint32_t uid = 0;
  uint32_t gid = 0;
  // What was being done, as the file layer's operation tells it.
  std::string action;     // "read", "write", "append to", "replace", "delete", ...
  std::string dos_name;   // the name as the program gave it
  std::string host_path;  // where it leads on the host; empty when nowhere

  explicit operator bool() const { return dos_error != 0; }
};

// The failure of a host call: `dos_error` for the host's errno.
Failure HostFailure(int dos_error, int host_errno);
// A refusal of the program's own.
Failure Refused(int dos_error, Refusal refusal, std::string detail = {});

// The sentence the run-time error stop shows above its message, naming the
// file (code page 437, as given): "C:\LORD\QUOX.BAT is read-only: it may
// not be written by this user". Empty for a failure with no refusal of the
// program's own, which the DOS error's number says enough about.
std::string Explanation(const Failure& failure);

// The reason in the words of the command line's diagnostic, after the file's
// names: the refusal ("read-only: it may not be written by this user"), the
// host's error ("Permission denied"), or the DOS error's own words.
std::string Reason(const Failure& failure);

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_FAILURE_H_
