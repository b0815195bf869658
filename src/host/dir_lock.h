// Exclusive locks on directories (flock on the directory itself), so that
// two instances of the program never work in one directory at once: they
// would share its temporaries (3RDPARTY.HOL, QUOXCFG.$$$) and rename each
// other's half-written copies into place.
//
// Within the process a directory's lock is counted: taking it again (the
// LORD directory is also the program's, or a command already holds the
// directory that a rewrite works in) only counts it once more, since a
// second flock of one directory by one process would wait for itself.
#ifndef QUOXCFG_HOST_DIR_LOCK_H_
#define QUOXCFG_HOST_DIR_LOCK_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "host/host_dir.h"

namespace host {

class DirectoryLock {
 public:
  enum Result {
    kHeld,    // this lock now holds the directory
    kBusy,    // another process holds it
    kFailed,  // the directory could not be opened or locked: why in *failure
  };

  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  DirectoryLock(DirectoryLock&& other) noexcept { *this = std::move(other); }
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;

  // Locks the directory held open as `directory`. A directory that another
  // process holds is tried again for up to `wait_ms` milliseconds before
  // kBusy.
  Result Acquire(const HostDir& directory, int wait_ms, Failure* failure);
  void Release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace host

#endif  // QUOXCFG_HOST_DIR_LOCK_H_
