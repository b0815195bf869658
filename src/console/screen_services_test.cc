/*
 * Checks the three cursor shapes, a round trip of the screen through the save buffer, and the
 * program's end when that buffer cannot be had. The console is reached through free functions, so
 * each test sets it up on its own fake terminal first and reads the results back from it.
 */
#include "console/screen_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "fake_terminal.h"
#include "program_end.h"
#include "runtime/program_end.h"

namespace console {
namespace {

using console::CursorStyle;
using testing_support::FakeTerminal;

class ScreenServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because a failed reservation in InitScreenServices ends the program through the
    // console.
    console::ConsoleInit(&terminal_);
    screen_.InitScreenServices();
  }

  FakeTerminal terminal_;
  ScreenServices screen_;
};

TEST_F(ScreenServicesTest, TheCursorIsHiddenAnUnderlineOrABlock) {
  ShowLineCursor();
  EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kUnderline);
  ShowBlockCursor();
  EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kBlock);
  HideCursor();
  EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kHidden);
}

void FillScreen(uint8_t seed) {
  uint8_t* video = console::VideoMemory();
  // Seed 3 gives 3, 10, 17 and so on, repeating only after 256 bytes, so a copy shifted by one
  // cell or one row (160 bytes) would not match.
  for (int i = 0; i < console::kScreenBytes; ++i) video[i] = static_cast<uint8_t>(i * 7 + seed);
}

TEST_F(ScreenServicesTest, RestoreBringsBackEveryCellAndTheCursor) {
  FillScreen(3);
  console::ConsoleGoto(17, 9);
  std::vector<uint8_t> before(console::VideoMemory(),
                              console::VideoMemory() + console::kScreenBytes);
  screen_.SaveScreen();

  console::ConsoleSetColour(0x1E);
  console::ConsoleSetBackground(4);
  console::ConsoleClear();
  // Thirty lines on 25 rows make the screen scroll as well as change.
  for (int i = 0; i < 30; ++i) console::ConsoleWrite("scrolling text over the whole screen\r\n");
  console::ConsoleGoto(80, 25);

  screen_.RestoreScreen();
  std::vector<uint8_t> after(console::VideoMemory(),
                             console::VideoMemory() + console::kScreenBytes);
  EXPECT_EQ(after, before);
  EXPECT_EQ(console::ConsoleColumn(), 17);
  EXPECT_EQ(console::ConsoleRow(), 9);
}

TEST_F(ScreenServicesTest, NoMemoryForTheSaveBufferStopsWithError203) {
  ScreenServices screen;
  // The null allocation reaches RunError before save_buffer_ is touched.
  std::optional<runtime::ProgramEnd> end = testing_support::EndOf(
      [&] { screen.InitScreenServices([](size_t) -> uint8_t* { return nullptr; }); });
  ASSERT_TRUE(end.has_value()) << "expected the program to end";
  EXPECT_EQ(end->exit_code, 203);
  EXPECT_EQ(end->style, runtime::EndStyle::kLeaveVisible);
  EXPECT_EQ(testing_support::ScreenText(1, 1, 18), "Runtime error 203 ");
}

}  // namespace
}  // namespace console
