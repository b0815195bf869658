#include "input/choice_selector.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "textutil/text_helpers.h"

namespace input {
namespace {

// The current entry, counted from 1, for the whole run.
int16_t g_choice_index = 1;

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
void KeepIndexInList(int n) {
  if (g_choice_index < 1) g_choice_index = 1;
  if (g_choice_index > n) g_choice_index = static_cast<int16_t>(n);
}

void DrawMarker(uint8_t column, int8_t row) {
  console::ConsoleGoto(column, row + g_choice_index - 1);
  console::ConsoleWrite(kMarker);
}

// Up and Down wrap around at both ends of the list.
bool MoveIndex(char scan, int n) {
  if (scan == kScanUp) {
    g_choice_index = static_cast<int16_t>(g_choice_index == 1 ? n : g_choice_index - 1);
    return true;
  }
  if (scan == kScanDown) {
    g_choice_index = static_cast<int16_t>(g_choice_index == n ? 1 : g_choice_index + 1);
    return true;
  }
  return false;
}

// Esc, a hot key as stored in the list (a blank or 13 in the list is a hot
// key too), or Space/Enter for the current entry; nothing for other keys.
std::optional<char> ChoiceFor(char c, const textutil::String255& keys) {
  if (c == kEsc || keys.str().find(c) != std::string::npos) return c;
  if (c == kBlank || c == kEnter)
    return static_cast<char>(keys[static_cast<size_t>(g_choice_index) - 1]);
  return std::nullopt;
}

}  // namespace

char SelectChoice(textutil::String255 keys, uint8_t column, int8_t row, int8_t start) {
  if (start != 0) g_choice_index = start;
  if (keys.empty()) return 0;
  const int n = static_cast<int>(keys.size());
  KeepIndexInList(n);
  DrawMarker(column, row);
  for (;;) {
    char c = ReadUpperKey();
    if (c == 0) {
      c = ReadUpperKey();  // the scan code, handled as a typed character
      if (MoveIndex(c, n)) {
        EraseMarkerInTwoWrites();
        DrawMarker(column, row);
        continue;
      }
    }
    if (std::optional<char> choice = ChoiceFor(c, keys)) {
      console::ConsoleWrite("\b ");
      return *choice;
    }
  }
}

int16_t ChoiceIndex() { return g_choice_index; }
void ResetChoiceIndex() { g_choice_index = 1; }

}  // namespace input
