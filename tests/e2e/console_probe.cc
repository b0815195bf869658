// A small program over the real terminal backend, for the terminal's own
// end-to-end tests: it draws every colour, echoes each key as the console
// reads it, and ends in the ways the program can end.
//   q: normal end, caller's screen back, exit 0
//   v: end leaving the screen visible, exit 3
//   h / u / b: hide the cursor / underline / block
//   p: endless output (dots with short sleeps), to interrupt
//   g: writes a CP 437 line
//   c: puts "yZ" in the two last cells of the last row
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/screen_services.h"
#include "console/tty_terminal.h"

namespace {

using namespace console;

void DrawColours() {
  ConsoleGoto(1, 1);
  ConsoleSetBackground(1);
  ConsoleSetColour(14);
  ConsoleWrite("PROBE");
  ConsoleSetBackground(0);
  ConsoleGoto(1, 2);
  for (int fg = 0; fg < 16; ++fg) {
    ConsoleSetColour(fg);
    ConsoleWrite("0123456789ABCDEF"[fg]);
  }
  ConsoleGoto(1, 3);
  for (int bg = 0; bg < 8; ++bg) {
    ConsoleSetBackground(bg);
    ConsoleSetColour(bg == 7 ? 0 : 15);
    ConsoleWrite("01234567"[bg]);
  }
  ConsoleSetBackground(0);
  ConsoleSetColour(0x1C);  // blinking light red
  ConsoleWrite("B");
  ConsoleSetColour(7);
}

void ShowKey(int code, int scan) {
  ConsoleGoto(1, 5);
  ConsoleClearEol();
  std::string text = "key " + std::to_string(code);
  if (code == 0) text += " " + std::to_string(scan);
  ConsoleWrite(text + " end");
}

void Loop() {
  for (;;) {
    int c = ConsoleReadKey();
    int scan = c == 0 ? ConsoleReadKey() : -1;
    ShowKey(c, scan);
    switch (c) {
      case 'q':
        console::ShowLineCursor();
        runtime::EndProgram(0, runtime::EndStyle::kRestoreCaller);
      case 'v':
        runtime::EndProgram(3, runtime::EndStyle::kLeaveVisible);
      case 'h':
        console::HideCursor();
        break;
      case 'u':
        console::ShowLineCursor();
        break;
      case 'b':
        console::ShowBlockCursor();
        break;
      case 'g':
        ConsoleGoto(1, 7);
        ConsoleWrite("\xC9\xCD\xBB \x01 \xB0\xB1\xB2\xDB \x82t\x82");
        break;
      case 'c':
        // Into the video memory, as a screen restored is: written through the
        // console, the last cell would scroll the screen.
        VideoMemory()[CellOffset(79, 25)] = 'y';
        VideoMemory()[CellOffset(79, 25) + 1] = 0x1E;
        VideoMemory()[CellOffset(80, 25)] = 'Z';
        VideoMemory()[CellOffset(80, 25) + 1] = 0x1F;
        break;
      case 'p':
        ConsoleGoto(1, 8);
        ConsoleWrite("busy");
        for (;;) {
          ConsoleWrite(".");
          ConsoleFlush();
          usleep(2000);
        }
      default:
        break;
    }
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string problem;
  if (!CheckTerminalUsable(&problem)) {
    std::fprintf(stderr, "console_probe: %s\n", problem.c_str());
    return 1;
  }
  TtyTerminal terminal;
  if (!terminal.Start(&problem)) return 1;
  ConsoleInit(&terminal);
  try {
    console::ScreenServices screen;
    screen.InitScreenServices();
    screen.SaveScreen();  // the screen is the probe's from here on, as the program's is
    DrawColours();
    ConsoleGoto(1, 5);
    ConsoleWrite("ready");
    Loop();
  } catch (const runtime::ProgramEnd& end) {
    terminal.Shutdown(end.style, ConsoleView());
    return end.exit_code;
  }
}
