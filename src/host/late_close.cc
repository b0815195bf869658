#include "host/late_close.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace host {

namespace {

// As ps and /proc show the thread.
constexpr char kThreadName[] = "late-close";

class LateCloser {
 public:
  void Add(int fd);
  void WaitUntilIdle();
  // At exit: closes what is left and ends the thread.
  void Finish();

 private:
  bool StartLocked();
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;  // for the thread: work, or the end
  std::condition_variable idle_;  // for waiters: nothing left to close
  std::deque<int> queue_;
  bool closing_ = false;  // the thread holds a descriptor taken off the queue
  bool finishing_ = false;
  bool finished_ = false;
  std::thread thread_;
  pid_t owner_ = 0;  // the process the thread runs in
};

// Never destroyed: descriptors may still be handed over while the
// program's static objects go away at its end.
LateCloser& Closer() {
  static LateCloser* closer = new LateCloser;
  return *closer;
}

// A signal sent to the program must reach the main thread, whose handlers
// put the terminal back: the thread is started with every signal blocked.
bool LateCloser::StartLocked() {
  if (thread_.joinable()) return true;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!thread_.joinable()) return false;
  owner_ = ::getpid();
  static const bool kFinishedAtExit = std::atexit([] { Closer().Finish(); }) == 0;
  (void)kFinishedAtExit;
  return true;
}

void LateCloser::Add(int fd) {
  // A child made by fork has none of the parent's threads, and its copy
  // of the lock may be held for ever.
  if (owner_ != 0 && owner_ != ::getpid()) {
    ::close(fd);
    return;
  }
  std::unique_lock lock(mutex_);
  if (finished_ || finishing_ || !StartLocked()) {
    lock.unlock();
    ::close(fd);
    return;
  }
  queue_.push_back(fd);
  wake_.notify_one();
}

void LateCloser::Work() {
  pthread_setname_np(pthread_self(), kThreadName);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || finishing_; });
    if (queue_.empty()) return;
    const int fd = queue_.front();
    queue_.pop_front();
    closing_ = true;
    lock.unlock();
    ::close(fd);
    lock.lock();
    closing_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void LateCloser::WaitUntilIdle() {
  if (owner_ != ::getpid()) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !closing_; });
}

void LateCloser::Finish() {
  if (owner_ != ::getpid()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  thread_.join();
  std::lock_guard lock(mutex_);
  finished_ = true;
}

}  // namespace

void HandOverForClosing(int fd) { Closer().Add(fd); }

void WaitForLateCloses() { Closer().WaitUntilIdle(); }

}  // namespace host
