#include "host/late_close.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/io_faults.h"

namespace host {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

std::vector<int> OpenSome(int count) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  return fds;
}

// The signals the closer thread holds back, from its status in /proc; empty
// when there is no such thread.
std::string BlockedSignalsOfTheCloser() {
  DIR* tasks = opendir("/proc/self/task");
  std::string blocked;
  while (dirent* task = readdir(tasks)) {
    const std::string dir = std::string("/proc/self/task/") + task->d_name;
    std::string name, line;
    std::getline(std::ifstream(dir + "/comm"), name);
    if (name != "late-close") continue;
    std::ifstream status(dir + "/status");
    while (std::getline(status, line)) {
      if (line.starts_with("SigBlk:")) blocked = line.substr(line.find_first_not_of(" \t", 7));
    }
  }
  closedir(tasks);
  return blocked;
}

TEST(LateCloseTest, DescriptorsHandedOverAreClosedByAThreadThatTakesNoSignals) {
  const std::vector<int> fds = OpenSome(3);
  for (int fd : fds) HandOverForClosing(fd);
  WaitForLateCloses();
  for (int fd : fds) EXPECT_FALSE(IsOpen(fd)) << fd;
  // The program's handlers (the terminal given back, Ctrl-C) must run on
  // the main thread.
  const uint64_t blocked = std::stoull(BlockedSignalsOfTheCloser(), nullptr, 16);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGIO, SIGPIPE}) {
    EXPECT_NE(blocked & (uint64_t{1} << (sig - 1)), 0u) << "signal " << sig;
  }
}

TEST(LateCloseTest, ACloseTheSeamFailsIsMadeAtOnce) {
  ASSERT_TRUE(SetFaultList("close:1:EIO"));
  const int fd = OpenSome(1)[0];
  host::CloseLater(fd);
  EXPECT_FALSE(IsOpen(fd));
  SetFaultList("");
}

// A child made by fork has no closer thread, and the parent's may hold its
// lock at that moment: the child closes at once and never waits on it.
TEST(LateCloseTest, AChildMadeByForkClosesAtOnce) {
  host::CloseLater(OpenSome(1)[0]);  // the parent's thread is running
  pid_t child = fork();
  if (child == 0) {
    const int fd = OpenSome(1)[0];
    HandOverForClosing(fd);
    WaitForLateCloses();
    _exit(IsOpen(fd) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  WaitForLateCloses();
}

}  // namespace
}  // namespace host
