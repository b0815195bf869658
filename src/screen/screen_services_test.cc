/*
 * Checks the screen services against the emulated video BIOS and a console over a fake terminal.
 * The fixture sets up the console, the default hardware and then the save buffer before each test,
 * and tests fit other adapters through SetVideoHardware. Cursor shapes are checked twice, as read
 * back from the BIOS and as the console's style, and saving is checked by comparing the bytes of
 * video memory.
 */
#include "screen/screen_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "console/console.h"
#include "fake_terminal.h"
#include "program_end.h"
#include "runtime/program_end.h"
#include "screen/video_bios.h"

namespace screen {
namespace {

using console::CursorStyle;
using testing_support::FakeTerminal;

// Without an EGA BIOS the equipment list alone decides, so mono_display can stay false even for
// the monochrome adapter.
VideoHardware Mono() { return {.ega_bios = false, .mono_display = false, .equipment_video = 3}; }
VideoHardware Cga() { return {.ega_bios = false, .mono_display = false, .equipment_video = 2}; }
VideoHardware Ega(bool mono, uint16_t scan_lines) {
  return {.ega_bios = true, .mono_display = mono, .equipment_video = 2, .scan_lines = scan_lines};
}

// The hardware is a global of the emulated BIOS, so TearDown puts the default back; otherwise one
// test's adapter would reach the next.
class ScreenServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ConsoleInit(&terminal_);
    SetVideoHardware(VideoHardware{});
    InitScreenServices();
  }
  void TearDown() override { SetVideoHardware(VideoHardware{}); }

  FakeTerminal terminal_;
};

TEST_F(ScreenServicesTest, DefaultHardwareIsAVgaWithColourDisplay) {
  EXPECT_TRUE(HasEgaBios());
  EXPECT_EQ(DetectAdapterClass(), kAdapterEgaColour);
  EXPECT_EQ(CharacterCellHeight(), 16);
  EXPECT_EQ(VideoMemorySegment(), 0xB800);
}

struct AdapterCase {
  const char* name;
  VideoHardware hardware;
  bool ega;
  uint8_t adapter;
  uint16_t cell_height;
  uint16_t segment;
};

// Without an EGA BIOS only equipment value 3 means mono: 0, 1 and 2 all end as colour with 8
// lines. With one, the height comes from the BIOS, so the same colour class is tried with 14 and
// 16.
TEST_F(ScreenServicesTest, DetectsEachAdapterClass) {
  const AdapterCase cases[] = {
      {"monochrome", Mono(), false, kAdapterMono, 14, 0xB000},
      {"colour graphics", Cga(), false, kAdapterColour, 8, 0xB800},
      {"colour graphics, 40 columns",
       {.ega_bios = false, .equipment_video = 1},
       false,
       kAdapterColour,
       8,
       0xB800},
      {"no video in the equipment list",
       {.ega_bios = false, .equipment_video = 0},
       false,
       kAdapterColour,
       8,
       0xB800},
      {"EGA, mono display", Ega(true, 14), true, kAdapterEgaMono, 14, 0xB000},
      {"EGA, colour display, 14 lines", Ega(false, 14), true, kAdapterEgaColour, 14, 0xB800},
      {"VGA, colour display", Ega(false, 16), true, kAdapterEgaColour, 16, 0xB800},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetVideoHardware(c.hardware);
    EXPECT_EQ(HasEgaBios(), c.ega);
    EXPECT_EQ(DetectAdapterClass(), c.adapter);
    EXPECT_EQ(CharacterCellHeight(), c.cell_height);
    EXPECT_EQ(VideoMemorySegment(), c.segment);
  }
}

// An unchanged BX is the one sign HasEgaBios goes by, so it is checked at the BIOS call itself.
TEST_F(ScreenServicesTest, EgaInformationCallLeavesBxAloneWithoutEgaBios) {
  SetVideoHardware(Cga());
  Registers regs;
  regs.set_ah(0x12);
  regs.bx = 0x0010;
  VideoInterrupt(regs);
  EXPECT_EQ(regs.bx, 0x0010);
}

// The shape last programmed, read back through the BIOS.
std::pair<int, int> CursorShape() {
  Registers regs;
  regs.set_ah(0x03);
  VideoInterrupt(regs);
  return {regs.ch(), regs.cl()};
}

struct ShapeCase {
  const char* name;
  VideoHardware hardware;
  int line_first, line_last, block_first, block_last;
};

// The expected lines are h - 2 to h - 1 and 1 to h - 1: a cell of 8 gives 6..7 and 1..7, one of 14
// gives 12..13 and 1..13.
TEST_F(ScreenServicesTest, CursorShapesFollowTheCellHeight) {
  const ShapeCase cases[] = {
      {"monochrome", Mono(), 12, 13, 1, 13},
      {"colour graphics", Cga(), 6, 7, 1, 7},
      {"EGA with 14 scan lines", Ega(false, 14), 12, 13, 1, 13},
      {"EGA mono", Ega(true, 14), 12, 13, 1, 13},
      {"VGA", Ega(false, 16), 14, 15, 1, 15},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetVideoHardware(c.hardware);
    ShowLineCursor();
    EXPECT_EQ(CursorShape(), std::make_pair(c.line_first, c.line_last));
    EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kUnderline);
    ShowBlockCursor();
    EXPECT_EQ(CursorShape(), std::make_pair(c.block_first, c.block_last));
    EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kBlock);
    HideCursor();
    EXPECT_EQ(CursorShape(), std::make_pair(0x20, 0));
    EXPECT_EQ(console::ConsoleCursorStyle(), CursorStyle::kHidden);
  }
}

// Calls the BIOS directly to reach shapes that the services do not make. In the default cell of 16
// lines a first line of 8 still gives an underline and 7 a block. A first line with 0x20 set hides
// the cursor whatever its lower bits, as 0x2E shows.
TEST_F(ScreenServicesTest, CursorShapeCallDecidesTheStyle) {
  struct {
    uint8_t first, last;
    CursorStyle style;
  } const cases[] = {
      {0x20, 0x00, CursorStyle::kHidden}, {0x2E, 0x0F, CursorStyle::kHidden},
      {14, 15, CursorStyle::kUnderline},  {8, 15, CursorStyle::kUnderline},
      {1, 15, CursorStyle::kBlock},       {0, 15, CursorStyle::kBlock},
      {7, 15, CursorStyle::kBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << ".." << int(c.last));
    Registers regs;
    regs.set_ah(0x01);
    regs.set_ch(c.first);
    regs.set_cl(c.last);
    VideoInterrupt(regs);
    EXPECT_EQ(console::ConsoleCursorStyle(), c.style);
  }
}

// 7 is odd, so 256 bytes in a row all differ, and one text row (160 bytes) further on the values
// are 96 off. A screen shifted by a cell or a row therefore does not compare equal.
void FillScreen(uint8_t seed) {
  uint8_t* video = console::VideoMemory();
  for (int i = 0; i < console::kScreenBytes; ++i) video[i] = static_cast<uint8_t>(i * 7 + seed);
}

TEST_F(ScreenServicesTest, RestoreBringsBackEveryCellAndTheCursor) {
  FillScreen(3);
  console::ConsoleGoto(17, 9);
  std::vector<uint8_t> before(console::VideoMemory(),
                              console::VideoMemory() + console::kScreenBytes);
  SaveScreen();
  EXPECT_EQ(SavedCursorColumn(), 17);
  EXPECT_EQ(SavedCursorRow(), 9);

  // Clears, scrolls (30 lines on 25 rows) and moves the cursor far from 17, 9, so that a restore
  // that does nothing cannot pass.
  console::ConsoleSetColour(0x1E);
  console::ConsoleSetBackground(4);
  console::ConsoleClear();
  for (int i = 0; i < 30; ++i) console::ConsoleWrite("scrolling text over the whole screen\r\n");
  console::ConsoleGoto(80, 25);

  RestoreScreen();
  std::vector<uint8_t> after(console::VideoMemory(),
                             console::VideoMemory() + console::kScreenBytes);
  EXPECT_EQ(after, before);
  EXPECT_EQ(console::ConsoleColumn(), 17);
  EXPECT_EQ(console::ConsoleRow(), 9);
}

TEST_F(ScreenServicesTest, SaveReadsTheSegmentOfTheFittedAdapter) {
  FillScreen(11);
  std::vector<uint8_t> shown(console::VideoMemory(),
                             console::VideoMemory() + console::kScreenBytes);
  for (const VideoHardware& hardware : {Mono(), Ega(true, 14), Cga()}) {
    SetVideoHardware(hardware);
    SaveScreen();
    // Wipes what the console shows. Had the save and the restore used the other segment, the
    // screen would stay blank here. Each pass also leaves the content that the next one saves.
    console::ConsoleClear();
    RestoreScreen();
    EXPECT_EQ(std::memcmp(console::VideoMemory(), shown.data(), shown.size()), 0);
  }
}

TEST_F(ScreenServicesTest, SavedCursorIsZeroUntilTheFirstSave) {
  // Relies on InitScreenServices in SetUp to zero what an earlier test in the same process saved.
  EXPECT_EQ(SavedCursorColumn(), 0);
  EXPECT_EQ(SavedCursorRow(), 0);
}

TEST_F(ScreenServicesTest, NoMemoryForTheSaveBufferStopsWithError203) {
  // Armed after SetUp has made its own allocation, so it is the call inside the lambda that fails.
  internal::FailNextSaveBufferAllocation();
  std::optional<runtime::ProgramEnd> end = testing_support::EndOf([] { InitScreenServices(); });
  ASSERT_TRUE(end.has_value()) << "expected the program to end";
  EXPECT_EQ(end->exit_code, 203);
  EXPECT_EQ(end->style, runtime::EndStyle::kLeaveVisible);
  // The text is 18 columns wide: the number ends in the 17th, and the space after it is checked
  // too.
  EXPECT_EQ(testing_support::ScreenText(1, 1, 18), "Runtime error 203 ");
}

}  // namespace
}  // namespace screen
