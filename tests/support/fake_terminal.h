// A terminal for tests: plays back scripted keys and counts what it was asked
// to do. When the script runs out, ReadKey throws KeysExhausted, so a test
// that forgot a key fails instead of hanging.
#ifndef QUOXCFG_TESTS_SUPPORT_FAKE_TERMINAL_H_
#define QUOXCFG_TESTS_SUPPORT_FAKE_TERMINAL_H_

#include <cstdint>
#include <deque>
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
  void PressKeys(std::initializer_list<console::KeyEvent> keys) { keys_.insert(keys_.end(), keys); }
  void TypeText(std::string_view text) {
    for (char c : text) keys_.push_back(Key(c));
  }
  size_t KeysLeft() const { return keys_.size(); }

  void Present(const console::ScreenView&) override { ++presents_; }
  void Invalidate() override {}
  console::KeyEvent ReadKey() override {
    if (keys_.empty()) throw KeysExhausted{};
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
  std::deque<console::KeyEvent> keys_;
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
