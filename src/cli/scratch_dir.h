// The dry run's scratch directory: made in $TMPDIR (else /tmp) under a name
// only this program uses, locked while its run lasts, and removed at the
// run's end, also when SIGTERM, SIGHUP or SIGINT end the run. SIGKILL
// cannot be caught: a scratch directory that a killed run left is removed
// by the next dry run of the same user, as one of this user's of that name
// that no run holds locked any more. Another user's is never touched.
#ifndef QUOXCFG_CLI_SCRATCH_DIR_H_
#define QUOXCFG_CLI_SCRATCH_DIR_H_

#include <cstdint>
#include <string>

#include "runtime/failure.h"

namespace cli {

class ScratchDir {
 public:
  ScratchDir() = default;
  ~ScratchDir() { Remove(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Removes what killed runs left, then makes the directory (mode 0700) and
  // takes over SIGTERM, SIGHUP and SIGINT until Remove. The failure, when it
  // cannot be made or held, says what was being done (`action`: "open",
  // "make a directory in", "hold") to which directory (`host_path`).
  runtime::Failure Make();
  // Removes it with everything in it, and gives the signals back.
  void Remove();

  const std::string& path() const { return path_; }
  // The directory it was made in.
  const std::string& parent() const { return parent_; }
  // The bytes its file system has free for this user.
  uint64_t FreeBytes() const;

 private:
  runtime::Failure Hold(int parent, const std::string& name);
  runtime::Failure ParentFailure(const char* action) const;
  void Release();

  std::string parent_, path_;
  int fd_ = -1;  // the directory itself, locked
};

// Removes the directory `name` of the directory `parent` with everything in
// it, never following a link. Makes only async-signal-safe calls. False
// when something could not be removed.
bool RemoveTreeAt(int parent, const char* name);

}  // namespace cli

#endif  // QUOXCFG_CLI_SCRATCH_DIR_H_
