// What the fuzzers share: their terminal and the stop at a broken invariant.
#ifndef QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_
#define QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_

#include <cstdio>
#include <cstdlib>

#include "fake_terminal.h"

namespace fuzzing {

// The shared fake terminal, answering Enter then Esc once the fuzzer's keys
// are used up, so that every widget comes back.
class FuzzTerminal : public testing_support::FakeTerminal {
 public:
  FuzzTerminal() : FakeTerminal(WhenKeysRunOut::kEnterThenEsc) {}
  void Push(console::KeyEvent key) { PressKeys({key}); }
};

// Stops the run with a message libFuzzer shows beside the crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing

#endif  // QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_
