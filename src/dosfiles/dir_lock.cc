/*
 * Gives a process an exclusive flock on a directory, counted so that several DirectoryLock objects
 * in the process can share it. AcquireFor turns a DOS file name into a host directory and hands
 * over to Acquire, which joins an existing hold or polls for a new one. Release undoes one hold,
 * and the descriptor stays open until the count reaches zero.
 */
#include "dosfiles/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <utility>

#include "dosfiles/dos_error.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/write_target.h"

namespace dosfiles {

namespace {

struct HeldDirectory {
  int fd;
  int count;
};

// The directories this process holds, by device and inode.
std::map<std::pair<dev_t, ino_t>, HeldDirectory>& Held() {
  // Never destroyed, so a lock released during static destruction still finds the map.
  static auto& held = *new std::map<std::pair<dev_t, ino_t>, HeldDirectory>;
  return held;
}

void SleepMilliseconds(int ms) {
  struct timespec pause {
    0, ms * 1000000L
  };
  // An interrupted nanosleep stores the time left in pause, so the loop sleeps only the remainder.
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    // The hold changes owner, so its count stays as it is.
    held_ = std::exchange(other.held_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

DirectoryLock::Result DirectoryLock::Acquire(const std::string& host_directory, int wait_ms,
                                             int* dos_error) {
  Release();
  int fd = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *dos_error = DosErrorFromErrno(errno, IoStep::kOpen);
    if (fd >= 0) ::close(fd);
    return kFailed;
  }
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = Held().find(key);
  // A flock belongs to the open file description: a second descriptor of this process would be
  // refused by its own first one.
  if (found != Held().end()) {
    ::close(fd);
    ++found->second.count;
  } else {
    constexpr int kStepMs = 10;
    int waited = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // With wait_ms 25 the tries come at 0, 10, 20 and 30 ms of counted sleep; with 0 there is
      // one try.
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms) {
        bool busy = errno == EWOULDBLOCK;
        *dos_error = busy ? 0 : DosErrorFromErrno(errno, IoStep::kOpen);
        ::close(fd);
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

DirectoryLock::Result DirectoryLock::AcquireFor(std::string_view dos_file_name, int wait_ms,
                                                int* dos_error) {
  std::string path;
  if (int error = ResolveDosPath(dos_file_name, PathUse::kNewName, &path)) {
    *dos_error = error;
    return kFailed;
  }
  return Acquire(HostDirectoryOf(path), wait_ms, dos_error);
}

void DirectoryLock::Release() {
  if (!held_) return;
  held_ = false;
  auto found = Held().find(std::make_pair(device_, inode_));
  if (found == Held().end()) return;
  if (--found->second.count == 0) {
    ::close(found->second.fd);  // closing the last descriptor drops the flock
    Held().erase(found);
  }
}

}  // namespace dosfiles
