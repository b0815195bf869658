// For the widget tests: a fake terminal that keeps a copy of the screen, the
// cursor and its shape each time the console waits for a key, so a test can
// see what the user saw before each key.
#ifndef QUOXCFG_TESTS_SUPPORT_RECORDING_TERMINAL_H_
#define QUOXCFG_TESTS_SUPPORT_RECORDING_TERMINAL_H_

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "fake_terminal.h"

namespace testing_support {

class RecordingTerminal : public FakeTerminal {
 public:
  struct Shot {
    std::array<uint8_t, console::kScreenBytes> cells;
    int cursor_column;
    int cursor_row;
    console::CursorStyle cursor_style;
    int bells;  // bells sounded so far

    char CharAt(int column, int row) const {
      return static_cast<char>(cells[console::CellOffset(column, row)]);
    }
    uint8_t AttributeAt(int column, int row) const {
      return cells[console::CellOffset(column, row) + 1];
    }
    std::string Text(int column, int row, int length) const {
      std::string text;
      for (int c = column; c < column + length; ++c) text += CharAt(c, row);
      return text;
    }
  };

  void Present(const console::ScreenView& view) override {
    FakeTerminal::Present(view);
    Shot shot;
    std::copy(view.cells, view.cells + console::kScreenBytes, shot.cells.begin());
    shot.cursor_column = view.cursor_column;
    shot.cursor_row = view.cursor_row;
    shot.cursor_style = view.cursor_style;
    shot.bells = bells();
    shots_.push_back(shot);
  }

  // The screen shown before the `wait`th key read (counted from 0).
  const Shot& Before(size_t wait) const { return shots_.at(wait); }
  const Shot& Last() const { return shots_.back(); }
  size_t ShotCount() const { return shots_.size(); }
  void ClearShots() { shots_.clear(); }

 private:
  std::vector<Shot> shots_;
};

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_RECORDING_TERMINAL_H_
