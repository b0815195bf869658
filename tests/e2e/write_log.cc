/*
 * Runs a program under strace and turns the log into totals. UnderStrace changes the options
 * before the session starts, WatchTracedProgram then points the session at strace's child, and
 * CountWrites rereads the whole log on each call, so one step's writes are the difference of two
 * totals.
 */
#include "write_log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace e2e {

// `b` must be the earlier count of the same log: the byte fields are unsigned and would wrap.
WriteCounts operator-(const WriteCounts& a, const WriteCounts& b) {
  return {a.terminal_writes - b.terminal_writes, a.terminal_bytes - b.terminal_bytes,
          a.other_writes - b.other_writes, a.other_bytes - b.other_bytes};
}

bool StraceWorks() {
  static const bool works =
      std::system("strace -qq -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
  return works;
}

PtyOptions UnderStrace(PtyOptions options, const std::string& log_path) {
  if (options.argv.empty()) options.argv = {QuoxcfgPath()};
  // No signals in the log, nothing but the calls counted, no string shown:
  // each line is "write(FD, ""..., N) = N".
  std::vector<std::string> argv = {
      "strace", "-qq", "-e", "signal=none", "-e", "trace=write,writev,pwrite64",
      "-s",     "0",   "-o", log_path};
  argv.insert(argv.end(), options.argv.begin(), options.argv.end());
  options.argv = std::move(argv);
  // LeakSanitizer cannot work in a process that is already being traced.
  WithoutLeakCheck(&options);
  return options;
}

bool WatchTracedProgram(PtySession* session) {
  const std::string pid = std::to_string(session->pid());
  // The session's own pid is strace's; the first child listed is taken as the program.
  std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
  pid_t child = -1;
  if (!(children >> child) || child <= 0) return false;
  session->WatchProcess(child);
  return true;
}

WriteCounts CountWrites(const std::string& log_path) {
  WriteCounts counts;
  std::ifstream in(log_path);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('(');
    size_t result = line.rfind(" = ");  // after the call, padded with blanks
    if (open == std::string::npos || result == std::string::npos) continue;
    const std::string call = line.substr(0, open);
    if (call != "write" && call != "writev" && call != "pwrite64") continue;
    const int fd = std::atoi(line.c_str() + open + 1);
    const long bytes = std::atol(line.c_str() + result + 3);
    // A failed call logs "= -1" and an error name; it wrote nothing, so it is not counted.
    if (bytes < 0) continue;
    if (fd == 1 || fd == 2) {
      ++counts.terminal_writes;
      counts.terminal_bytes += static_cast<size_t>(bytes);
    } else {
      ++counts.other_writes;
      counts.other_bytes += static_cast<size_t>(bytes);
    }
  }
  return counts;
}

}  // namespace e2e
