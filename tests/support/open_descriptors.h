// The descriptors a test process holds, for "nothing was left open".
#ifndef QUOXCFG_TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
#define QUOXCFG_TESTS_SUPPORT_OPEN_DESCRIPTORS_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/late_close.h"

namespace testing_support {

// Whether `fd` is a directory the walks keep for the whole run, so that
// they need not walk again: one held without opening it (O_PATH), or the
// descriptor its listings are read through, which, unlike a directory
// lock's, holds no lock.
inline bool IsHeldDirectory(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string info = "/proc/self/fdinfo/" + std::to_string(fd);
  FILE* file = std::fopen(info.c_str(), "r");
  if (file == nullptr) return false;
  char line[128];
  unsigned long flags = 0;
  bool locked = false;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::sscanf(line, "flags: %lo", &flags);
    locked = locked || std::string(line).starts_with("lock:");
  }
  std::fclose(file);
  return (flags & O_PATH) != 0 || !locked;
}

// The descriptors the process holds, once every late close is done, but
// for the held directories.
inline int OpenDescriptors() {
  host::WaitForLateCloses();
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    count += fd != ::dirfd(dir) && !IsHeldDirectory(fd);
  }
  ::closedir(dir);
  return count;
}

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
