#include "host/writer_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos_error.h"
#include "host/host_calls.h"

namespace host {

namespace {

enum class Writers { kNone, kSome, kUnknown };

bool IsNumber(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the descriptor `fd_name` of a process was opened for writing, from
// the "flags:" line (octal) of its fdinfo.
bool OpenForWriting(int process, const std::string& fd_name) {
  const std::string shown = "fdinfo/" + fd_name;
  int info = host::OpenAt(process, shown.c_str(), O_RDONLY, shown.c_str());
  if (info < 0) return false;  // closed meanwhile
  char text[512];
  ssize_t got = host::Read(info, text, sizeof text - 1);
  host::Close(info);
  if (got <= 0) return false;
  text[got] = '\0';
  const char* flags = std::strstr(text, "flags:");
  if (flags == nullptr) return false;
  return (std::strtol(flags + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY;
}

// The name of the program a process runs, from its "comm", as the screen
// may show it: printable characters only.
std::string ProgramOf(int proc, const std::string& pid) {
  const std::string shown = pid + "/comm";
  int comm = host::OpenAt(proc, shown.c_str(), O_RDONLY, shown.c_str());
  char text[64];
  const ssize_t got = comm < 0 ? -1 : host::Read(comm, text, sizeof text);
  if (comm >= 0) host::Close(comm);
  std::string name;
  for (ssize_t i = 0; i < got && text[i] != '\n'; ++i)
    name += text[i] >= ' ' && text[i] < 127 ? text[i] : '?';
  return name.empty() ? "a program" : name;
}

// One process's open files: whether one of them is the file and writable.
// kUnknown when this user may not look at them.
Writers WritersIn(int proc, const std::string& pid, const struct stat& file) {
  const std::string dir_name = pid;
  int process = host::OpenAt(proc, dir_name.c_str(), O_PATH | O_DIRECTORY, dir_name.c_str());
  if (process < 0) return Writers::kNone;  // it has ended
  Writers found = Writers::kNone;
  std::vector<std::string> fds;
  int fd_dir = host::OpenAt(process, "fd", O_PATH | O_DIRECTORY, "fd");
  if (fd_dir < 0 || host::ListDirectory(fd_dir, &fds, "fd") != 0) {
    found = errno == ENOENT ? Writers::kNone : Writers::kUnknown;
    fds.clear();
  }
  for (const std::string& fd : fds) {
    struct stat st;
    if (host::StatAt(fd_dir, fd.c_str(), &st, 0, fd.c_str()) != 0) continue;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino && OpenForWriting(process, fd)) {
      found = Writers::kSome;
      break;
    }
  }
  if (fd_dir >= 0) host::Close(fd_dir);
  host::Close(process);
  return found;
}

// Every process's open files, as far as this user may see them; *holder
// (when given) gets the first process found that holds the file open for
// writing.
Writers WritersOfAnyProcess(const struct stat& file, std::string* holder = nullptr) {
  int proc = host::Open("/proc", O_PATH | O_DIRECTORY);
  std::vector<std::string> pids;
  if (proc < 0 || host::ListDirectory(proc, &pids, "/proc") != 0) {
    if (proc >= 0) host::Close(proc);
    return Writers::kUnknown;
  }
  Writers found = Writers::kNone;
  for (const std::string& pid : pids) {
    if (!IsNumber(pid)) continue;
    Writers here = WritersIn(proc, pid, file);
    if (here == Writers::kSome) {
      found = here;
      if (holder != nullptr) *holder = ProgramOf(proc, pid) + " (pid " + pid + ")";
      break;
    }
    if (here == Writers::kUnknown) found = here;
  }
  host::Close(proc);
  return found;
}

// A lease that someone breaks sends SIGIO, whose default would end the
// program; the lease is given back at once in any case.
void IgnoreLeaseBreaks() {
  static const bool kIgnoring = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    return ::sigaction(SIGIO, &ignore, nullptr) == 0;
  }();
  (void)kIgnoring;
}

// Who holds `fd` open for writing: a read lease can be had only when
// nobody does; without the right to one (or on a file system without
// them), the processes' open files tell.
Writers LookForWriters(int fd) {
  IgnoreLeaseBreaks();
  if (host::SetLease(fd, F_RDLCK) == 0) {
    host::SetLease(fd, F_UNLCK);
    return Writers::kNone;
  }
  if (errno == EAGAIN) return Writers::kSome;
  struct stat st;
  if (host::Fstat(fd, &st) != 0) return Writers::kUnknown;
  return WritersOfAnyProcess(st);
}

// The writer still there when the wait for it ends, named as far as this
// user can see who it is.
Failure RefuseWriterStillThere(int fd, int wait_ms) {
  std::string holder = "another program";
  struct stat st;
  if (host::Fstat(fd, &st) == 0) WritersOfAnyProcess(st, &holder);
  const int seconds = (wait_ms + 999) / 1000;
  return runtime::Refused(
      kAccessDenied, Refusal::kWriterStillThere,
      holder + " after " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"));
}

Failure RefuseUnseenWriters(int fd) {
  Failure failure = runtime::Refused(kAccessDenied, Refusal::kUnseenWriters);
  struct stat st;
  if (host::Fstat(fd, &st) == 0) failure.uid = st.st_uid;
  return failure;
}

}  // namespace

FileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

bool SameText(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && SameTime(a.modified, b.modified);
}

void KeepTail(std::string* tail, std::string_view bytes) {
  if (bytes.size() >= kTailKept) {
    tail->assign(bytes.substr(bytes.size() - kTailKept));
    return;
  }
  tail->append(bytes);
  if (tail->size() > kTailKept) tail->erase(0, tail->size() - kTailKept);
}

void HeldFile::Close() {
  if (owns_fd && fd >= 0) {
    if (displaced) {
      host::CloseLater(fd);
    } else {
      host::Close(fd);
    }
  }
  fd = -1;
  owns_fd = false;
}

bool OnlyGrew(const HeldFile& held, const FileStamp& now) {
  if (!held.tail_known || now.size <= held.stamp.size) return false;
  std::string seen(held.tail.size(), '\0');
  off_t at = held.stamp.size - static_cast<off_t>(held.tail.size());
  return host::PRead(held.fd, seen.data(), seen.size(), at) == static_cast<ssize_t>(seen.size()) &&
         seen == held.tail;
}

Failure CheckWritersCanBeSeen(int fd) {
  return LookForWriters(fd) == Writers::kUnknown ? RefuseUnseenWriters(fd) : Failure();
}

Failure WaitForWritersToClose(int fd, int wait_ms) {
  // Without a lease each look lists every process's open files, which takes
  // far longer than the pause between looks: the wait ends by the clock.
  const int64_t until = MonotonicMilliseconds() + wait_ms;
  for (;;) {
    switch (LookForWriters(fd)) {
      case Writers::kNone:
        return {};
      case Writers::kUnknown:
        return RefuseUnseenWriters(fd);
      case Writers::kSome:
        break;
    }
    if (MonotonicMilliseconds() >= until) return RefuseWriterStillThere(fd, wait_ms);
    SleepMilliseconds(1);
  }
}

}  // namespace host
