// A terminal for tests, fuzzers and benchmarks: plays back scripted keys and
// counts what it was asked to do.
#ifndef QUOXCFG_TESTS_SUPPORT_FAKE_TERMINAL_H_
#define QUOXCFG_TESTS_SUPPORT_FAKE_TERMINAL_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace testing_support {

struct KeysExhausted {};

// Keys as the keyboard delivers them.
constexpr console::KeyEvent Key(char c) {
  return {console::KeyEvent::kChar, static_cast<uint8_t>(c)};
}
constexpr console::KeyEvent Scan(uint8_t code) { return {console::KeyEvent::kExtended, code}; }
inline constexpr console::KeyEvent kEnter = {console::KeyEvent::kChar, 13};
inline constexpr console::KeyEvent kEsc = {console::KeyEvent::kChar, 27};
inline constexpr console::KeyEvent kBackspace = {console::KeyEvent::kChar, 8};
inline constexpr console::KeyEvent kUp = Scan(72);
inline constexpr console::KeyEvent kDown = Scan(80);
inline constexpr console::KeyEvent kLeft = Scan(75);
inline constexpr console::KeyEvent kRight = Scan(77);
inline constexpr console::KeyEvent kHome = Scan(71);
inline constexpr console::KeyEvent kEnd = Scan(79);
inline constexpr console::KeyEvent kPgUp = Scan(73);
inline constexpr console::KeyEvent kPgDn = Scan(81);
inline constexpr console::KeyEvent kIns = Scan(82);
inline constexpr console::KeyEvent kDel = Scan(83);
inline constexpr console::KeyEvent kF1 = Scan(59);
inline constexpr console::KeyEvent kBreak = {console::KeyEvent::kBreak, 0};

class FakeTerminal : public console::Terminal {
 public:
  // What a key read gets once the scripted keys are used up: KeysExhausted
  // is thrown (a test that forgot a key fails instead of hanging), or Enter
  // then Esc by turns (every widget comes back: for fuzzing), or Enter.
  enum class WhenKeysRunOut { kThrow, kEnterThenEsc, kEnter };

  explicit FakeTerminal(WhenKeysRunOut when_out = WhenKeysRunOut::kThrow) : when_out_(when_out) {}

  void PressKeys(std::initializer_list<console::KeyEvent> keys) { keys_.insert(keys_.end(), keys); }
  void TypeText(std::string_view text) {
    for (char c : text) keys_.push_back(Key(c));
  }
  size_t KeysLeft() const { return keys_.size(); }
  void ClearKeys() {
    keys_.clear();
    fallbacks_ = 0;
  }
  // Called before each key is delivered: the place for invariants that must
  // hold whenever the program waits for the keyboard.
  void OnKeyWait(std::function<void()> check) { on_key_wait_ = std::move(check); }

  void Present(const console::ScreenView&) override { ++presents_; }
  void Invalidate() override {}
  console::KeyEvent ReadKey() override {
    if (on_key_wait_) on_key_wait_();
    if (keys_.empty()) return KeyWhenOut();
    console::KeyEvent k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void DiscardTypeAhead() override { keys_.clear(); }
  void Bell() override { ++bells_; }
  void Shutdown(runtime::EndStyle style, const console::ScreenView&) override {
    shut_down_ = true;
    end_style_ = style;
  }

  int presents() const { return presents_; }
  int bells() const { return bells_; }
  bool shut_down() const { return shut_down_; }
  runtime::EndStyle end_style() const { return end_style_; }

 private:
  console::KeyEvent KeyWhenOut() {
    switch (when_out_) {
      case WhenKeysRunOut::kThrow:
        throw KeysExhausted{};
      case WhenKeysRunOut::kEnterThenEsc:
        return ++fallbacks_ & 1 ? kEnter : kEsc;
      case WhenKeysRunOut::kEnter:
        break;
    }
    return kEnter;
  }

  WhenKeysRunOut when_out_;
  std::deque<console::KeyEvent> keys_;
  std::function<void()> on_key_wait_;
  unsigned fallbacks_ = 0;
  int presents_ = 0;
  int bells_ = 0;
  bool shut_down_ = false;
  runtime::EndStyle end_style_ = runtime::EndStyle::kRestoreCaller;
};

// Reading the virtual screen back.
std::string ScreenRow(int row);  // the 80 characters of a row
std::string ScreenText(int column, int row, int length);
uint8_t AttributeAt(int column, int row);
int ForegroundAt(int column, int row);  // attribute bits 0-3
int BackgroundAt(int column, int row);  // attribute bits 4-6
bool BlinkAt(int column, int row);

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_FAKE_TERMINAL_H_
