// Drives the real binary through an install or an uninstall in a
// pseudo-terminal, answering whatever prompt it shows, so that a run that a
// fault has sent down another road still comes to an end. Also the checks
// that every stress test makes afterwards.
#ifndef QUOXCFG_TESTS_STRESS_STRESS_DRIVER_H_
#define QUOXCFG_TESTS_STRESS_STRESS_DRIVER_H_

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install_tree.h"
#include "pty_session.h"

namespace stress {

// What the run ended with.
struct Outcome {
  int exit_code = -1;
  std::string screen;           // the last screen, as text
  std::string seen;             // the screen at every prompt answered, one after another
  bool modes_restored = false;  // termios as before the run
  bool cursor_visible = false;
  int keys_sent = 0;
};

// Which command the first menu gets ('i' or 'u'). Later menus get Esc, the
// announcement question Enter, the auto deletion question "n". The directory
// prompts get the typed answers in turn (each followed by Enter), then Enter
// alone.
Outcome DriveRun(e2e::PtyOptions options, char command,
                 std::vector<std::string> directory_answers = {});

// The contents of the files a run may touch; a missing file is nullopt.
using FileSet = std::map<std::string, std::optional<std::string>>;
FileSet ReadHostFiles(const e2e::InstallTree& tree, const std::vector<std::string>& lord_names,
                      const std::vector<std::string>& module_names);
// The files in the LORD and module directories beyond `known` (temporaries
// left behind), as "dir/name".
std::vector<std::string> StrayFiles(const e2e::InstallTree& tree, const FileSet& known);

// The run-time error message on the screen, e.g. "Runtime error 101 at
// 0012:0034.", and its number; -1 when there is none.
int RunErrorOnScreen(const std::string& screen);

// True when the environment asks for the long forms (make stress).
bool FullStress();

// Swaps two names as fast as it can until it is destroyed.
class Swapper {
 public:
  Swapper(std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)), thread_([this] { Run(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  // Leaves the names as they were at the start.
  long swaps() const { return swaps_; }

 private:
  void Run() {
    while (!stop_) {
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
    }
    if (swaps_ % 2 != 0) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
  }

  const std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace stress

#endif  // QUOXCFG_TESTS_STRESS_STRESS_DRIVER_H_
