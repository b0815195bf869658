#include "input/choice_selector.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "textutil/text_helpers.h"

namespace input {
namespace {

constexpr char kMarker = static_cast<char>(251);
constexpr char kEsc = 27;
constexpr char kEnter = 13;
constexpr char kBlank = ' ';
constexpr char kScanUp = 'H';    // scan code 72
constexpr char kScanDown = 'P';  // scan code 80

char ReadUpperKey() { return textutil::UpperChar(static_cast<char>(console::ConsoleReadKey())); }

// The marker cell is the one left of the cursor.
void EraseMarkerInTwoWrites() {
  console::ConsoleWrite('\b');
  console::ConsoleWrite(kBlank);
}

// An index remembered from a longer list, or a start value beyond this one,
// would put the marker beside no entry; it is brought to the nearest entry.
void KeepIndexInList(int16_t& index, int n) {
  if (index < 1) index = 1;
  if (index > n) index = static_cast<int16_t>(n);
}

void DrawMarker(int16_t index, uint8_t column, int8_t row) {
  console::ConsoleGoto(column, row + index - 1);
  console::ConsoleWrite(kMarker);
}

// Up and Down wrap around at both ends of the list.
bool MoveIndex(int16_t& index, char scan, int n) {
  if (scan == kScanUp) {
    index = static_cast<int16_t>(index == 1 ? n : index - 1);
    return true;
  }
  if (scan == kScanDown) {
    index = static_cast<int16_t>(index == n ? 1 : index + 1);
    return true;
  }
  return false;
}

// Esc, a hot key as stored in the list (a blank or 13 in the list is a hot
// key too), or Space/Enter for the current entry; nothing for other keys.
std::optional<char> ChoiceFor(int16_t index, char c, const textutil::String255& keys) {
  if (c == kEsc || keys.str().find(c) != std::string::npos) return c;
  if (c == kBlank || c == kEnter) return static_cast<char>(keys[static_cast<size_t>(index) - 1]);
  return std::nullopt;
}

}  // namespace

char ChoiceSelector::SelectChoice(textutil::String255 keys, uint8_t column, int8_t row,
                                  int8_t start) {
  if (start != 0) choice_index_ = start;
  if (keys.empty()) return 0;
  const int n = static_cast<int>(keys.size());
  KeepIndexInList(choice_index_, n);
  DrawMarker(choice_index_, column, row);
  for (;;) {
    char c = ReadUpperKey();
    if (c == 0) {
      c = ReadUpperKey();  // the scan code, handled as a typed character
      if (MoveIndex(choice_index_, c, n)) {
        EraseMarkerInTwoWrites();
        DrawMarker(choice_index_, column, row);
        continue;
      }
    }
    if (std::optional<char> choice = ChoiceFor(choice_index_, c, keys)) {
      console::ConsoleWrite("\b ");
      return *choice;
    }
  }
}

}  // namespace input
