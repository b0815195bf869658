#include "colourtext/colour_writer.h"

#include <string_view>

#include "colourtext/ansi_interpreter.h"
#include "console/console.h"

namespace colourtext {
namespace {

constexpr unsigned char kFormFeed = 12;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEscape = 27;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kGrave = '`';

// The one screen's (ScreenAnsiMemory).
AnsiMemory g_screen_memory;

// The characters that end a collected sequence; character 14 is one of them.
constexpr std::string_view kSequenceTerminators = "ABCDHJKfkmsu\x0e";

bool IsTerminator(unsigned char c) {
  return c != 0 && kSequenceTerminators.find(static_cast<char>(c)) != std::string_view::npos;
}

// Foreground codes and the colour each sets; "b" is red with blink.
struct ForegroundCode {
  char code;
  int colour;
};
constexpr ForegroundCode kForegroundCodes[] = {
    {'1', 1}, {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},  {'8', 8},
    {'9', 9}, {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15}, {'b', 20},
};

// One text's rendering. A sequence never outlives the text it started in:
// every text starts with collection off, and blink and bold off.
class MarkupRenderer {
 public:
  MarkupRenderer() : ansi_(g_screen_memory) {}
  void Render(const textutil::String255& text);

 private:
  void StopCollecting();
  void ClearScreenCode();
  void CollectCharacter(unsigned char ch);

  AnsiInterpreter ansi_;
  bool collecting_ = false;
  bool after_escape_ = false;
  textutil::String255 sequence_;
};

void MarkupRenderer::StopCollecting() {
  collecting_ = false;
  sequence_ = textutil::String255();
}

void MarkupRenderer::ClearScreenCode() {
  console::ConsoleClear();
  StopCollecting();
  ansi_.ClearBlinkAndBright();
  console::ConsoleNewLine();
  console::ConsoleNewLine();
}

void ApplyBackgroundCode(unsigned char code) {
  if (code >= '0' && code <= '8') console::ConsoleSetBackground(code - '0');
}

void ApplyForegroundCode(unsigned char code) {
  for (const ForegroundCode& entry : kForegroundCodes) {
    if (static_cast<unsigned char>(entry.code) == code) {
      console::ConsoleSetColour(entry.colour);
      return;
    }
  }
}

// Tab stops are the columns that are multiples of 8; at least one blank.
void WriteTab() {
  do {
    console::ConsoleWrite(' ');
  } while (console::ConsoleColumn() % 8 != 0);
}

// A character that arrives while a sequence is being collected.
void MarkupRenderer::CollectCharacter(unsigned char ch) {
  if (after_escape_ && ch != '[') {
    // Not a sequence after all: the ESC shows as itself, ch is dropped.
    ansi_.ClearBlinkAndBright();
    StopCollecting();
    console::ConsoleWrite(static_cast<char>(kEscape));
    return;
  }
  after_escape_ = false;
  sequence_.Append(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  if (ch == kCarriageReturn) {
    StopCollecting();
  } else if (IsTerminator(ch)) {
    collecting_ = false;
    ansi_.RunAnsiSequence(sequence_);
    sequence_ = textutil::String255();
  }
}

void MarkupRenderer::Render(const textutil::String255& text) {
  const size_t length = text.size();
  for (size_t i = 0; i < length; ++i) {
    unsigned char ch = text[i];
    if (ch == kFormFeed) {
      console::ConsoleClear();
    } else if (ch == kTab) {
      WriteTab();
    } else if (ch == kEscape) {
      collecting_ = true;
      after_escape_ = true;
    } else if (ch == kGrave) {
      if (i + 1 >= length) break;  // an accent that ends the text is dropped
      unsigned char code = text[++i];
      if (code == 'c' || code == 'C') {
        ClearScreenCode();
      } else if (code == 'r') {
        if (i + 1 >= length) break;
        ApplyBackgroundCode(text[++i]);
      } else {
        ApplyForegroundCode(code);
      }
    } else if (!collecting_) {
      console::ConsoleWrite(static_cast<char>(ch));
    } else {
      CollectCharacter(ch);
    }
  }
}

}  // namespace

void WriteColour(textutil::String255 text) { MarkupRenderer().Render(text); }

void WriteColourLine(textutil::String255 text) {
  MarkupRenderer().Render(text);
  console::ConsoleNewLine();
}

AnsiMemory& ScreenAnsiMemory() { return g_screen_memory; }

}  // namespace colourtext
