/*
 * Locks directories for the whole process through one map of flocked descriptors, keyed by device
 * and inode. Acquire opens the directory and either counts up the entry it finds or locks the new
 * descriptor and enters it. Release counts down and closes the descriptor at zero.
 */
#include "host/dir_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "host/clock.h"
#include "host/dos_error.h"
#include "host/host_calls.h"

namespace host {

namespace {

struct HeldDirectory {
  int fd;
  int count;
};

// The directories this process holds, by device and inode.
std::map<std::pair<dev_t, ino_t>, HeldDirectory>& Held() {
  // Never destroyed, so a lock released during static destruction still finds its entry.
  static auto& held = *new std::map<std::pair<dev_t, ino_t>, HeldDirectory>;
  return held;
}

}  // namespace

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    // The count moves with the flag: `other` no longer holds, so its destructor does not count
    // down again.
    held_ = std::exchange(other.held_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

DirectoryLock::Result DirectoryLock::Acquire(const HostDir& directory, int wait_ms,
                                             Failure* failure) {
  Release();
  // A descriptor that can be locked: the held one is O_PATH.
  int fd = host::OpenAt(directory.fd(), ".", O_RDONLY | O_DIRECTORY, directory.path().c_str());
  struct stat st;
  if (fd < 0 || host::Fstat(fd, &st) != 0) {
    *failure = HostCallFailure(IoStep::kOpen);
    if (fd >= 0) host::Close(fd);
    return kFailed;
  }
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = Held().find(key);
  if (found != Held().end()) {
    // The flock belongs to the entry's own open descriptor, so closing this second one leaves it
    // in place.
    host::Close(fd);
    ++found->second.count;
  } else {
    constexpr int kStepMs = 10;
    int waited = 0;
    while (host::LockExclusive(fd) != 0) {
      // A wait_ms of 25 gives four tries, after 0, 10, 20 and 30 ms of sleep; 0 gives one.
      if (errno != EWOULDBLOCK || waited >= wait_ms) {
        bool busy = errno == EWOULDBLOCK;
        *failure = busy ? Failure() : HostCallFailure(IoStep::kOpen);
        host::Close(fd);
        return busy ? kBusy : kFailed;
      }
      SleepMilliseconds(kStepMs);
      waited += kStepMs;
    }
    Held()[key] = HeldDirectory{fd, 1};
  }
  held_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return kHeld;
}

void DirectoryLock::Release() {
  if (!held_) return;
  held_ = false;
  auto found = Held().find(std::make_pair(device_, inode_));
  if (found == Held().end()) return;
  if (--found->second.count == 0) {
    host::Close(found->second.fd);  // closing the last descriptor drops the flock
    Held().erase(found);
  }
}

}  // namespace host
