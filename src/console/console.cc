#include "console/console.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/exit_codes.h"

namespace console {
namespace {

// The screen and keyboard: the process has one of each, so one of these,
// which ConsoleInit starts afresh.
struct ConsoleState {
  Terminal* terminal = nullptr;
  uint8_t video[kScreenBytes] = {};
  int column = 1;
  int row = 1;
  uint8_t attribute = 0x07;
  int pending_scan = -1;  // scan code still owed after a 0, or -1
  CursorStyle cursor_style = CursorStyle::kUnderline;
  bool on_callers_screen = true;  // until the program takes the screen over
};
ConsoleState g_console;
// Set by the Ctrl-C handler, so a flag of its own that a signal may write.
volatile std::sig_atomic_t g_break_requested = 0;

uint8_t* CellAt(int column, int row) { return &g_console.video[CellOffset(column, row)]; }

void BlankCells(uint8_t* from, int count) {
  for (int i = 0; i < count; ++i) {
    from[i * 2] = ' ';
    from[i * 2 + 1] = g_console.attribute;
  }
}

void ScrollUp() {
  std::memmove(g_console.video, g_console.video + kColumns * 2, (kRows - 1) * kColumns * 2);
  BlankCells(CellAt(1, kRows), kColumns);
}

void LineFeed() {
  if (g_console.terminal) g_console.terminal->LineFed(g_console.row);
  if (g_console.row < kRows) {
    ++g_console.row;
  } else {
    ScrollUp();
  }
}

// Stores the character at the cursor with the current attribute and moves
// the cursor on, wrapping to the next row after the last column.
void StoreGlyph(uint8_t c) {
  uint8_t* cell = CellAt(g_console.column, g_console.row);
  cell[0] = c;
  cell[1] = g_console.attribute;
  if (g_console.terminal) g_console.terminal->CharacterStored(g_console.column, g_console.row, c);
  if (++g_console.column > kColumns) {
    g_console.column = 1;
    LineFeed();
  }
}

// Stores and moves the cursor without any of the checks a write makes; the
// break and run-time error messages use it too.
void PutRaw(uint8_t c) {
  switch (c) {
    case 7:
      if (g_console.terminal) g_console.terminal->Bell();
      return;
    case 8:
      if (g_console.column > 1) --g_console.column;
      return;
    case 13:
      g_console.column = 1;
      return;
    case 10:
      LineFeed();
      return;
    default:
      break;
  }
  StoreGlyph(c);
}

void WriteRaw(std::string_view chars) {
  for (char c : chars) PutRaw(static_cast<uint8_t>(c));
}

// The sentence names files as the operator typed them: a control character
// in one is shown as "?" rather than moving the cursor.
void WriteExplanation(const std::string& why) {
  std::string shown = why;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  const uint8_t attribute = ConsoleAttribute();
  if (ConsoleColumn() != 1) ConsoleWriteStraight("\r\n");
  ConsoleSetColour(4);
  ConsoleWriteStraight("  ** ");
  ConsoleSetColour(15);
  ConsoleWriteStraight(shown);
  ConsoleWriteStraight("\r\n");
  // Blink is handed back as bit 4, which ConsoleSetColour turns into bit 7: a saved 9Fh gives 1Fh,
  // so foreground 15 with blink. The background was never changed.
  ConsoleSetColour((attribute & 0x0F) | ((attribute & 0x80) ? 0x10 : 0));
}

// A code segment per source file: a 16-bit hash of the file's base name, so
// the address stays the same from build to build and machine to machine.
uint16_t SegmentOf(const char* file_name) {
  std::string_view name(file_name);
  size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Each byte is xored in and multiplied in wrapping 32-bit arithmetic; the two halves are then
  // xored so that both count in the 16-bit result.
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void ConsoleInit(Terminal* terminal) {
  g_console = ConsoleState{};
  g_console.terminal = terminal;
  BlankCells(g_console.video, kColumns * kRows);
  g_console.attribute = CellAt(g_console.column, g_console.row)[1] & 0x7F;
  g_break_requested = 0;
}

void ConsoleClear() {
  if (g_console.terminal) g_console.terminal->ScreenCleared();
  BlankCells(g_console.video, kColumns * kRows);
  g_console.column = 1;
  g_console.row = 1;
}

void ConsoleClearEol() {
  BlankCells(CellAt(g_console.column, g_console.row), kColumns - g_console.column + 1);
}

void ConsoleGoto(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  g_console.column = column;
  g_console.row = row;
}

int ConsoleColumn() { return g_console.column; }
int ConsoleRow() { return g_console.row; }

void ConsoleSetColour(int c) {
  c &= 0xFF;
  uint8_t background = g_console.attribute & 0x70;
  if (c & 0xF0) {
    g_console.attribute = static_cast<uint8_t>(0x80 | background | (c & 0x0F));
  } else {
    g_console.attribute = static_cast<uint8_t>(background | c);
  }
}

void ConsoleSetBackground(int c) {
  g_console.attribute = static_cast<uint8_t>((g_console.attribute & 0x8F) | ((c & 7) << 4));
}

uint8_t ConsoleAttribute() { return g_console.attribute; }

void ConsoleWrite(std::string_view chars) {
  ConsoleCheckBreak();
  WriteRaw(chars);
  if (g_console.on_callers_screen && g_console.terminal)
    g_console.terminal->WriteOnCallersScreen(chars);
}

void ConsoleWrite(char c) { ConsoleWrite(std::string_view(&c, 1)); }

void ConsoleWriteGlyphs(std::string_view chars) {
  ConsoleCheckBreak();
  for (char c : chars) StoreGlyph(static_cast<uint8_t>(c));
}

void ConsoleNewLine() { ConsoleWrite("\r\n"); }

void ConsoleTakeScreen() { g_console.on_callers_screen = false; }

void ConsoleFlush() {
  g_console.on_callers_screen = false;
  if (g_console.terminal) g_console.terminal->Present(ConsoleView());
}

int ConsoleReadKey() {
  ConsoleCheckBreak();
  if (g_console.pending_scan >= 0) {
    int scan = g_console.pending_scan;
    g_console.pending_scan = -1;
    return scan;
  }
  for (;;) {
    ConsoleFlush();
    KeyEvent key = g_console.terminal->ReadKey();
    switch (key.kind) {
      case KeyEvent::kResize:
        g_console.terminal->Invalidate();
        continue;
      case KeyEvent::kBreak:
        ConsoleRequestBreak();
        ConsoleCheckBreak();
        continue;
      case KeyEvent::kExtended:
        ConsoleCheckBreak();
        g_console.pending_scan = key.code;
        return 0;
      case KeyEvent::kChar:
        ConsoleCheckBreak();
        return key.code;
    }
  }
}

void ConsoleRequestBreak() { g_break_requested = 1; }
bool ConsoleBreakRequested() { return g_break_requested != 0; }

void ConsoleCheckBreak() {
  if (!g_break_requested) return;
  g_break_requested = 0;
  g_console.pending_scan = -1;
  if (g_console.terminal) g_console.terminal->DiscardTypeAhead();
  WriteRaw("^C\r\n");
  runtime::EndProgram(runtime::kExitBreak, runtime::EndStyle::kLeaveVisible);
}

uint8_t* VideoMemory() { return g_console.video; }

void ConsoleSetCursorShape(uint8_t first_line, int cell_height) {
  if (first_line & 0x20) {
    g_console.cursor_style = CursorStyle::kHidden;
  } else if (cell_height > 0 && first_line >= cell_height / 2) {
    g_console.cursor_style = CursorStyle::kUnderline;
  } else {
    g_console.cursor_style = CursorStyle::kBlock;
  }
}

CursorStyle ConsoleCursorStyle() { return g_console.cursor_style; }

ScreenView ConsoleView() {
  return ScreenView{g_console.video, g_console.column, g_console.row, g_console.cursor_style};
}

void ConsoleWriteStraight(std::string_view chars) { WriteRaw(chars); }

void StopWith(runtime::Failure failure, runtime::CodeSite where) {
  if (const std::string why = runtime::Explanation(failure); !why.empty()) WriteExplanation(why);
  const int code = failure.dos_error;
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFFFF,
                SegmentOf(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  ConsoleWriteStraight(text);
  runtime::EndProgram(code, runtime::EndStyle::kLeaveVisible, std::move(failure));
}

void RunError(int code, runtime::CodeSite where) {
  runtime::Failure failure;
  failure.dos_error = code;
  // Passing `where` on makes the address that of RunError's caller.
  StopWith(std::move(failure), where);
}

}  // namespace console
