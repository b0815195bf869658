#include "console/screen_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <random>
#include <string>

#include "console/glyph_table.h"
#include "console/sgr_filter.h"
#include "console/terminal_type.h"
#include "screen_model.h"
#include "textutil/cp437.h"

namespace console {
namespace {

using testing_support::ScreenModel;
using Wrap = ScreenModel::Wrap;

const char* const kTypes[] = {"xterm-256color", "xterm", "screen", "tmux-256color",
                              "linux",          "vt100", "vt220",  "ansi"};

// A virtual screen with its cursor, as the console hands it over.
struct Screen {
  std::array<uint8_t, kScreenBytes> cells;
  int column = 1, row = 1;
  CursorStyle style = CursorStyle::kHidden;

  Screen() { Fill(' ', 0x07); }
  void Fill(uint8_t c, uint8_t attribute) {
    for (int i = 0; i < kColumns * kRows; ++i) {
      cells[i * 2] = c;
      cells[i * 2 + 1] = attribute;
    }
  }
  void Put(int column, int row, std::string_view text, uint8_t attribute) {
    for (char c : text) {
      if (column > kColumns) break;
      cells[CellOffset(column, row)] = static_cast<uint8_t>(c);
      cells[CellOffset(column, row) + 1] = attribute;
      ++column;
    }
  }
  ScreenView View() const { return ScreenView{cells.data(), column, row, style}; }
};

// The type's entry, a renderer over it, and a model terminal of the given
// wrapping that takes what the renderer writes.
class Drawing {
 public:
  Drawing(const char* type_name, Wrap wrap) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::string problem;
    loaded_ = LoadNamedTerminalType(type_name, &type_, &problem);
    glyphs_ = std::make_unique<GlyphTable>();
    renderer_ = std::make_unique<ScreenRenderer>(type_, *glyphs_);
    model_ = std::make_unique<ScreenModel>(kColumns, kRows, wrap, type_.erases_in_colour);
  }
  bool loaded() const { return loaded_; }
  const TerminalType& type() const { return type_; }
  ScreenRenderer& renderer() { return *renderer_; }
  const ScreenModel& model() const { return *model_; }
  const std::string& everything() const { return everything_; }

  // The update's bytes, fed to the model; a fault fails the test.
  std::string Update(const Screen& screen) {
    std::string out;
    renderer_->Update(screen.View(), &out);
    std::string fault;
    EXPECT_TRUE(model_->Feed(out, &fault)) << fault << "\n" << testing::PrintToString(out);
    everything_ += out;
    return out;
  }

  // Where the model shows `screen` otherwise: the first cell that differs.
  std::string Difference(const Screen& screen) const {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        std::string why = CellDifference(screen, column, row);
        if (!why.empty()) {
          return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": " + why;
        }
      }
    }
    if (model_->CursorColumn() != screen.column || model_->CursorRow() != screen.row) {
      return "the cursor is at row " + std::to_string(model_->CursorRow()) + ", column " +
             std::to_string(model_->CursorColumn());
    }
    if (!type_.cursor_off.empty() &&
        model_->CursorVisible() != (screen.style != CursorStyle::kHidden)) {
      return "the cursor's visibility";
    }
    return "";
  }

 private:
  // The PC colour an ANSI colour number stands for.
  static int PcColour(int ansi) { return kPcAnsiColour[ansi & 7] + (ansi & 8); }

  std::string CellDifference(const Screen& screen, int column, int row) const {
    const uint8_t c = screen.cells[CellOffset(column, row)];
    const uint8_t attribute = screen.cells[CellOffset(column, row) + 1];
    const ScreenModel::Cell& shown = model_->At(column, row);
    const bool blank = glyphs_->IsBlank(c);
    std::string glyph;
    textutil::AppendUtf8(shown.character, &glyph);
    if (blank ? !(shown.character == U' ' || shown.character == U'\u00A0')
              : glyph != glyphs_->Bytes(c)) {
      return "shows \"" + glyph + "\" for byte " + std::to_string(c);
    }
    const ScreenModel::Pen& pen = shown.pen;
    const int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
    if (!type_.colours) {
      if (pen.reverse != (bg != 0)) return "reverse video is not the background's";
      if (!blank && pen.bold != ((fg & 8) != 0)) return "bold is not the bright foreground's";
      if (!blank && pen.blink != ((attribute & 0x80) != 0)) return "blink";
      return "";
    }
    if (pen.background < 0 || PcColour(pen.background) != bg) {
      return "background " + std::to_string(pen.background) + " for PC " + std::to_string(bg);
    }
    if (blank) return "";
    int ansi = pen.foreground;
    if (pen.bold && !type_.bright_colours && ansi >= 0 && ansi < 8) ansi += 8;
    if (ansi < 0 || PcColour(ansi) != fg) {
      return "foreground " + std::to_string(ansi) + " for PC " + std::to_string(fg);
    }
    if (pen.blink != ((attribute & 0x80) != 0)) return "blink";
    return "";
  }

  bool loaded_ = false;
  TerminalType type_;
  std::unique_ptr<GlyphTable> glyphs_;
  std::unique_ptr<ScreenRenderer> renderer_;
  std::unique_ptr<ScreenModel> model_;
  std::string everything_;
};

// The wrappings a type stands for: with the newline glitch, the wrap waits
// for the next character; a type with automatic margins but without it may
// be a terminal of either kind.
std::vector<Wrap> WrapsOf(const char* type_name) {
  TerminalType type;
  std::string problem;
  if (!LoadNamedTerminalType(type_name, &type, &problem)) return {};
  if (!type.wraps) return {Wrap::kNever};
  if (type.wrap_deferred) return {Wrap::kWithNextCharacter};
  return {Wrap::kAtOnce, Wrap::kWithNextCharacter};
}

// What the program's screens are made of: texts in the 16 colours on a few
// backgrounds, blinking now and then, glyphs of the upper half, blanks of
// every kind, whole rows, clears, the last column and the bottom-right cell.
class ScreenChanges {
 public:
  explicit ScreenChanges(unsigned seed) : random_(seed) {}

  void Apply(Screen* s) {
    switch (Pick(10)) {
      case 0:
        s->Fill(' ', Pick(4) == 0 ? Attribute() : 0x07);
        break;
      case 1:
        s->Put(1, Row(), Text(kColumns), Attribute());  // a whole row, the last column too
        break;
      case 2:
        s->Put(kColumns - Pick(3), kRows, Text(3), Attribute());  // the bottom-right corner
        break;
      case 3: {
        const int column = Column();
        s->Put(column, Row(), std::string(static_cast<size_t>(kColumns - column + 1), ' '),
               Attribute());
        break;
      }
      default:
        s->Put(Column(), Row(), Text(1 + Pick(20)), Attribute());
        break;
    }
    s->column = Column();
    s->row = Row();
    const CursorStyle styles[] = {CursorStyle::kHidden, CursorStyle::kUnderline,
                                  CursorStyle::kBlock};
    if (Pick(3) == 0) s->style = styles[Pick(3)];
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int Column() { return 1 + Pick(kColumns); }
  int Row() { return 1 + Pick(kRows); }
  uint8_t Attribute() {
    const int backgrounds[] = {0, 0, 0, 1, 4, 7};
    return static_cast<uint8_t>(Pick(16) | (backgrounds[Pick(6)] << 4) | (Pick(8) == 0 ? 0x80 : 0));
  }
  std::string Text(int length) {
    static const std::string kBytes =
        "The Zembrel  CONFIG -=-=   \xFB\xB0\xDB\x82\xFF\x01  LORD.EXE\\";
    std::string text;
    const bool run = Pick(4) == 0;  // repeated characters, as a row of dashes
    const char repeated = kBytes[static_cast<size_t>(Pick(static_cast<int>(kBytes.size())))];
    for (int i = 0; i < length; ++i) {
      text += run ? repeated : kBytes[static_cast<size_t>(Pick(static_cast<int>(kBytes.size())))];
    }
    if (Pick(10) == 0) text[0] = '\0';  // NUL shows as a blank
    return text;
  }

  std::mt19937 random_;
};

// Every update leaves the terminal showing the view, cell by cell, whatever
// came before: on every type of the table, however it wraps, without a scroll
// and without a move from where the terminals of the type disagree on the
// cursor. Now and then the terminal is taken to have been used by another
// program, and the screen is drawn again from nothing.
TEST(ScreenRendererTest, EveryUpdateShowsTheViewOnEveryTypeAndWrapping) {
  for (const char* type_name : kTypes) {
    for (Wrap wrap : WrapsOf(type_name)) {
      SCOPED_TRACE(std::string(type_name) +
                   (wrap == Wrap::kAtOnce ? ", wrapping at once" : ", wrapping late"));
      Drawing d(type_name, wrap);
      ASSERT_TRUE(d.loaded());
      ScreenChanges changes(7);
      Screen screen;
      for (int step = 0; step < 400; ++step) {
        changes.Apply(&screen);
        if (step % 97 == 96) d.renderer().Forget();
        d.Update(screen);
        ASSERT_EQ(d.Difference(screen), "") << "after step " << step;
        if (HasFailure()) return;
      }
      // No attribute sequence in all of it changed nothing.
      console::SgrFilter attributes;
      EXPECT_EQ(attributes.Filter(d.everything()), d.everything());
    }
  }
}

// The bottom-right cell on every type that wraps at the last column: shown,
// and the screen above it still in place.
TEST(ScreenRendererTest, TheBottomRightCellIsWrittenWithoutAScroll) {
  for (const char* type_name : {"xterm-256color", "linux", "vt100", "ansi"}) {
    for (Wrap wrap : WrapsOf(type_name)) {
      SCOPED_TRACE(std::string(type_name) + (wrap == Wrap::kAtOnce ? ", at once" : ", late"));
      Drawing d(type_name, wrap);
      ASSERT_TRUE(d.loaded());
      Screen screen;
      screen.Put(1, 1, "first row", 0x0E);
      d.Update(screen);
      screen.Put(kColumns - 1, kRows, "yZ", 0x1F);
      d.Update(screen);
      EXPECT_EQ(d.Difference(screen), "");
      EXPECT_EQ(d.model().At(1, 1).character, U'f');
      EXPECT_EQ(d.model().At(kColumns, kRows).character, U'Z');
      screen.Put(kColumns, kRows, "Q", 0x0A);  // the corner alone
      d.Update(screen);
      EXPECT_EQ(d.Difference(screen), "");
    }
  }
}

TEST(ScreenRendererTest, WritesNothingForAnUnchangedViewAndEverythingAfterForget) {
  Drawing d("xterm-256color", Wrap::kWithNextCharacter);
  ASSERT_TRUE(d.loaded());
  Screen screen;
  screen.Put(3, 3, "menu", 0x0A);
  screen.column = 2;
  screen.row = 5;
  const std::string first = d.Update(screen);
  EXPECT_NE(first.find(d.type().erase_all), std::string::npos) << "the first update clears";
  EXPECT_EQ(d.Update(screen), "");
  d.renderer().Forget();
  EXPECT_EQ(d.Update(screen), first);
}

// What one cell's change costs near the cursor: its glyph and the shortest
// moves there and back, no colour that is not needed.
TEST(ScreenRendererTest, AChangeNearTheCursorIsItsGlyphAndTwoShortMoves) {
  Drawing d("xterm-256color", Wrap::kWithNextCharacter);
  ASSERT_TRUE(d.loaded());
  Screen screen;
  screen.Put(1, 5, "key 120 end", 0x07);
  screen.column = 12;
  screen.row = 5;
  d.Update(screen);
  screen.Put(7, 5, "1", 0x07);
  const std::string update = d.Update(screen);
  EXPECT_LE(update.size(), 9u) << testing::PrintToString(update);
  EXPECT_EQ(d.Difference(screen), "");
}

}  // namespace
}  // namespace console
