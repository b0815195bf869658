// A terminal for the fuzzers: shows nothing and plays back keys that the
// fuzzer decided; when they run out it answers Enter, then Esc, so every
// widget comes back.
#ifndef QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_
#define QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

#include "console/terminal.h"

namespace fuzzing {

class FuzzTerminal : public console::Terminal {
 public:
  void Push(console::KeyEvent key) { keys_.push_back(key); }
  void Clear() {
    keys_.clear();
    fallbacks_ = 0;
  }
  // Called before each key is delivered: the place for invariants that must
  // hold whenever the program waits for the keyboard.
  void OnKeyWait(std::function<void()> check) { on_key_wait_ = std::move(check); }

  void Present(const console::ScreenView&) override {}
  void Invalidate() override {}
  console::KeyEvent ReadKey() override {
    if (on_key_wait_) on_key_wait_();
    if (keys_.empty())
      return {console::KeyEvent::kChar, static_cast<uint8_t>(++fallbacks_ & 1 ? 13 : 27)};
    console::KeyEvent k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void DiscardTypeAhead() override { keys_.clear(); }
  void Bell() override {}
  void Shutdown(runtime::EndStyle, const console::ScreenView&) override {}

 private:
  std::deque<console::KeyEvent> keys_;
  std::function<void()> on_key_wait_;
  unsigned fallbacks_ = 0;
};

// Stops the run with a message libFuzzer shows beside the crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing

#endif  // QUOXCFG_TESTS_FUZZ_FUZZ_TERMINAL_H_
