// Counting the write(2) calls a program makes, by running it under strace:
// how many reach the terminal (standard output and error) and how many go
// elsewhere (the program's gathering of an update, files). Counts taken
// where the program waits for a key (PtySession::WaitForKeyWait) are whole:
// strace has logged every call made before it.
#ifndef QUOXCFG_TESTS_E2E_WRITE_LOG_H_
#define QUOXCFG_TESTS_E2E_WRITE_LOG_H_

#include <cstddef>
#include <string>

#include "pty_session.h"

namespace e2e {

struct WriteCounts {
  int terminal_writes = 0;
  size_t terminal_bytes = 0;
  int other_writes = 0;
  size_t other_bytes = 0;
};
WriteCounts operator-(const WriteCounts& a, const WriteCounts& b);

// Whether strace can run programs here.
bool StraceWorks();

// `options` with the program run under strace, which logs to `log_path`.
PtyOptions UnderStrace(PtyOptions options, const std::string& log_path);
// Once the traced program runs (its first screen has come, say): makes the
// session watch its key waits. False if it cannot be found.
bool WatchTracedProgram(PtySession* session);
// The writes logged so far.
WriteCounts CountWrites(const std::string& log_path);

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_WRITE_LOG_H_
