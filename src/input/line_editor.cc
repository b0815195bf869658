#include "input/line_editor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "textutil/text_helpers.h"

namespace input {
namespace {

constexpr int kKeyExtended = 0;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

enum Scan : int {
  kScanHome = 71,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
};

// The field: columns column .. column + limit of one row. Between keys the
// cursor stays on that row within column .. column + text length, and the
// text never holds more than `limit` characters.
struct Field {
  int column;
  int row;
  int limit;
};

void ShowModeCursor(bool insert_mode) {
  if (insert_mode) {
    console::ShowLineCursor();
  } else {
    console::ShowBlockCursor();
  }
}

// Typed into the text, the bytes the console would act on (bell, backspace,
// line feed, carriage return) still take one cell each and show as their
// code page 437 glyphs, so the field is never drawn outside its row.
void PutFieldText(std::string_view text) { console::ConsoleWriteGlyphs(text); }

void PutFieldChar(unsigned char c) {
  PutFieldText(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

void WriteBlanks(int count) {
  if (count > 0) console::ConsoleWrite(std::string(static_cast<size_t>(count), ' '));
}

// The text as it stands, then blanks through the field's last cell.
void Redraw(const Field& field, const std::string& text, int cursor_column) {
  console::ConsoleGoto(field.column, field.row);
  PutFieldText(text);
  WriteBlanks(field.limit - static_cast<int>(text.size()) + 1);
  console::ConsoleGoto(cursor_column, field.row);
}

// A limit outside 1-255, or a field that would run off the screen's right
// edge (or into column 80 of the last row, which scrolls), is cut to fit.
int FittedLimit(int limit, int column, int row) {
  int last_column = row == console::kRows ? console::kColumns - 1 : console::kColumns;
  limit = std::min(limit, last_column - column);
  return std::clamp(limit, 1, static_cast<int>(textutil::String255::kMaxLength));
}

void TypeCharacter(const Field& field, std::string& text, int x, unsigned char k,
                   bool insert_mode) {
  if (x >= field.column + field.limit) {
    --x;  // a full field: the character lands on the last position
    console::ConsoleGoto(x, field.row);
  }
  size_t at = static_cast<size_t>(x - field.column);
  if (insert_mode) {
    text.insert(at, 1, static_cast<char>(k));
    if (text.size() > static_cast<size_t>(field.limit)) text.resize(field.limit);
    Redraw(field, text, x + 1);
    return;
  }
  if (at == text.size()) {
    text.push_back(static_cast<char>(k));
  } else {
    text[at] = static_cast<char>(k);
  }
  console::ConsoleGoto(x, field.row);
  PutFieldChar(k);
  console::ConsoleGoto(x + 1, field.row);
}

void HandleExtendedKey(const Field& field, std::string& text, int x, int scan, bool& insert_mode) {
  const int text_end = field.column + static_cast<int>(text.size());
  switch (scan) {
    case kScanHome:
    case kScanPgUp:
      console::ConsoleGoto(field.column, field.row);
      break;
    case kScanEnd:
    case kScanPgDn:
      console::ConsoleGoto(text_end, field.row);
      break;
    case kScanLeft:
      if (x > field.column) console::ConsoleGoto(x - 1, field.row);
      break;
    case kScanRight:
      if (x < text_end) console::ConsoleGoto(x + 1, field.row);
      break;
    case kScanDel:
      if (x < text_end) text.erase(static_cast<size_t>(x - field.column), 1);
      Redraw(field, text, x);
      break;
    case kScanIns:
      insert_mode = !insert_mode;
      ShowModeCursor(insert_mode);
      break;
    default:
      break;
  }
}

// The cursor column, brought back into the field should anything have moved
// it away, so that no position taken from it lies outside the text.
int CursorInField(const Field& field, const std::string& text) {
  const int text_end = field.column + static_cast<int>(text.size());
  int x = std::clamp(console::ConsoleColumn(), field.column, text_end);
  if (x != console::ConsoleColumn() || console::ConsoleRow() != field.row) {
    console::ConsoleGoto(x, field.row);
  }
  return x;
}

// Reads one key and does what it asks; false when it ends the editing (Enter,
// or Esc, which gives the initial text back). The first key typed replaces
// the text while `replace_pending`.
bool HandleKey(const Field& field, std::string& text, const textutil::String255& initial,
               bool replace_pending, bool& insert_mode) {
  const int x = CursorInField(field, text);
  const int k = console::ConsoleReadKey();
  switch (k) {
    case kKeyEnter:
      return false;
    case kKeyEsc:
      text = initial.str();
      return false;
    case kKeyBackspace:
      if (x > field.column) {
        text.erase(static_cast<size_t>(x - field.column - 1), 1);
        Redraw(field, text, x - 1);
      }
      return true;
    case kKeyExtended:
      HandleExtendedKey(field, text, x, console::ConsoleReadKey(), insert_mode);
      return true;
    default:
      break;
  }
  if (replace_pending) {
    textutil::String255 replaced(std::string(1, static_cast<char>(k)));
    textutil::PadRight(replaced, field.limit);
    text = replaced.str();
    Redraw(field, text, field.column + 1);
  } else {
    TypeCharacter(field, text, x, static_cast<unsigned char>(k), insert_mode);
  }
  return true;
}

// Leaving the field: it is shown again on black, its markup taking effect.
void ShowFinalText(const Field& field, const textutil::String255& text) {
  console::HideCursor();
  console::ConsoleGoto(field.column, field.row);
  console::ConsoleSetBackground(0);
  colourtext::WriteColour(text);
  WriteBlanks(field.limit - static_cast<int>(textutil::StripMarkup(text).size()) + 1);
}

}  // namespace

textutil::String255 LineEditor::EditLine(int16_t column, int16_t row, int16_t limit,
                                         int16_t background, uint16_t foreground,
                                         textutil::String255 initial) {
  if (column > 0 && row > 0) console::ConsoleGoto(column, row);
  Field field{console::ConsoleColumn(), console::ConsoleRow(), 0};
  field.limit = FittedLimit(limit, field.column, field.row);
  std::string text = initial.str().substr(0, static_cast<size_t>(field.limit));

  if (background > 0) {
    console::ConsoleSetBackground(background);
    console::ConsoleSetColour(foreground & 0xFF);
  }
  Redraw(field, text, field.column);
  ShowModeCursor(insert_mode_);

  bool replace_pending = true;
  while (HandleKey(field, text, initial, replace_pending, insert_mode_)) replace_pending = false;
  textutil::String255 result(text);
  ShowFinalText(field, result);
  return result;
}

}  // namespace input
