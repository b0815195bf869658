// Feeds the line editor random fields and random key streams. Whenever the
// editor waits for a key the text it shows fits the field and the cursor is
// inside the field; the text it gives back is never longer than the field
// (unless Esc gave back the initial text as passed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "fuzz_terminal.h"
#include "input/line_editor.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t Next() { return empty() ? 0 : data[at++]; }
};

// The field the editor must keep to, worked out independently of the editor.
struct ExpectedField {
  int column, row, limit;
};

ExpectedField FieldFor(int column, int row, int limit) {
  ExpectedField f{column, row, limit};
  if (column <= 0 || row <= 0) {
    f.column = console::ConsoleColumn();
    f.row = console::ConsoleRow();
  }
  int last_column = f.row == console::kRows ? console::kColumns - 1 : console::kColumns;
  f.limit = std::clamp(std::min(limit, last_column - f.column), 1, 255);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzTerminal terminal;
  Reader in{data, size};
  console::ConsoleInit(&terminal);
  input::LineEditor editor;
  terminal.ClearKeys();

  // Where the cursor stands, the field, its colours and the initial text.
  console::ConsoleGoto(1 + in.Next() % console::kColumns, 1 + in.Next() % console::kRows);
  int column = in.Next() % (console::kColumns + 1);
  int row = in.Next() % (console::kRows + 1);
  int limit = static_cast<int8_t>(in.Next()) * 2;  // -256 .. 254: out-of-range limits too
  int background = in.Next() % 9 - 1;
  uint16_t foreground = in.Next();
  std::string initial;
  for (size_t n = in.Next() % 64; n > 0 && !in.empty(); --n)
    initial += static_cast<char>(in.Next());

  // The rest is keys: 0 and a scan code for an extended key, else a character.
  bool esc_typed = false;
  while (!in.empty()) {
    uint8_t b = in.Next();
    if (b == 0) {
      terminal.Push({console::KeyEvent::kExtended, in.Next()});
    } else if (b == 0xFF) {
      terminal.Push({console::KeyEvent::kResize, 0});
    } else {
      esc_typed |= b == 27;
      terminal.Push({console::KeyEvent::kChar, b});
    }
  }

  ExpectedField field = FieldFor(column, row, limit);
  terminal.OnKeyWait([&] {
    if (console::ConsoleRow() != field.row) fuzzing::Fail("cursor left the field's row");
    int x = console::ConsoleColumn();
    if (x < field.column || x > field.column + field.limit)
      fuzzing::Fail("cursor outside the field");
  });
  textutil::String255 result = editor.EditLine(
      static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<int16_t>(limit),
      static_cast<int16_t>(background), foreground, textutil::String255(initial));
  terminal.OnKeyWait(nullptr);
  bool gave_back_initial = result == textutil::String255(initial);
  if (result.size() > static_cast<size_t>(field.limit) && !(esc_typed && gave_back_initial)) {
    fuzzing::Fail("text longer than the field");
  }
  return 0;
}
