// Feeds random texts to the colour-code writer (which hands ESC "[" sequences
// to the ANSI interpreter) and random sequences to the interpreter itself.
// Whatever the text, the cursor stays on the 80x25 screen and nothing is
// read or written out of range (the sanitizers watch that).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colourtext/ansi_interpreter.h"
#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "fuzz_terminal.h"

namespace {

void CheckCursorOnScreen() {
  int column = console::ConsoleColumn();
  int row = console::ConsoleRow();
  if (column < 1 || column > console::kColumns || row < 1 || row > console::kRows) {
    fuzzing::Fail("cursor off the screen");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzTerminal terminal;
  console::ConsoleInit(&terminal);
  colourtext::ScreenAnsiMemory() = {};
  colourtext::AnsiInterpreter ansi(colourtext::ScreenAnsiMemory());
  if (size == 0) return 0;
  // The first byte picks how the rest is used: bit 0 sends every piece to
  // the interpreter directly, bit 1 ends each written piece with a line end.
  const uint8_t how = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    size_t cut = rest.find('\n');
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (how & 1) {
      ansi.RunAnsiSequence(textutil::String255(piece));
    } else if (how & 2) {
      colourtext::WriteColourLine(textutil::String255(piece));
    } else {
      colourtext::WriteColour(textutil::String255(piece));
    }
    CheckCursorOnScreen();
  }
  return 0;
}
