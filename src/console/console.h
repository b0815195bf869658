// The text console: 80 columns by 25 rows of colour text with a cursor and a
// keyboard that delivers single keys. Everything else draws and reads only
// through these operations. Coordinates are 1-based.
//
// The screen is kept in `VideoMemory()`, 4000 bytes laid out exactly like the
// PC's text-mode video memory: for each cell the character (code page 437)
// and then its attribute (bits 0-3 foreground, 4-6 background, 7 blink).
#ifndef QUOXCFG_CONSOLE_CONSOLE_H_
#define QUOXCFG_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "console/terminal.h"
#include "runtime/failure.h"
#include "runtime/program_end.h"

namespace console {

// Binds the console to a terminal (not owned; must outlive the run) and sets
// the console up: blank screen in attribute 07h, cursor at column 1, row 1,
// current attribute taken from the cell under the cursor with blink cleared,
// no pending scan code, no break.
void ConsoleInit(Terminal* terminal);

// Blanks every cell in the current attribute; cursor to column 1, row 1.
void ConsoleClear();
// Blanks from the cursor to column 80 of its row; the cursor stays.
void ConsoleClearEol();
// Moves the cursor; does nothing if column is outside 1-80 or row outside 1-25.
void ConsoleGoto(int column, int row);
int ConsoleColumn();
int ConsoleRow();
// c is 0-255. If any of bits 4-7 are set: foreground c mod 16 with blink on;
// else foreground c with blink off. The background is kept.
void ConsoleSetColour(int c);
// Background c mod 8; foreground and blink kept.
void ConsoleSetBackground(int c);
uint8_t ConsoleAttribute();

// Writes each byte in turn: 7 sounds the bell; 8 moves one column left unless
// in column 1 (erases nothing); 13 goes to column 1; 10 goes one row down; any
// other byte is stored at the cursor with the current attribute and the cursor
// advances, wrapping from column 80 to column 1 of the next row. Going down
// from row 25 scrolls the screen up one row (the new row is blank in the
// current attribute). Like every console write it first honours a pending
// Ctrl-Break.
void ConsoleWrite(std::string_view chars);
void ConsoleWrite(char c);
// Writes each byte as the character it stands for, control characters
// included: 7, 8, 10 and 13 show as their code page 437 glyphs instead of
// acting. Otherwise as ConsoleWrite (attribute, wrap, scroll, checks).
void ConsoleWriteGlyphs(std::string_view chars);
// Writes 13 then 10.
void ConsoleNewLine();
// Writes as ConsoleWrite does, but without its checks: for the messages of
// a break and of a run-time error stop, which those checks lead to.
void ConsoleWriteStraight(std::string_view chars);

// The program takes the screen over from its caller: until then (or the
// first ConsoleFlush) every write also goes on the caller's own screen, as on
// the PC, where the two were one.
void ConsoleTakeScreen();

// Shows the virtual screen on the terminal now. Called by ConsoleReadKey and
// by anything that waits; other writes may be batched until then.
void ConsoleFlush();

// Waits for a key and returns one character 0-255. An extended key returns 0,
// and its scan code on the next call. A Ctrl-Break (now or earlier) discards
// the waiting keys, writes "^C" and a line end and ends the program with exit
// code 255.
int ConsoleReadKey();

// Ctrl-Break: sets the flag that the next ConsoleReadKey or write acts on.
// Safe to call from a signal handler.
void ConsoleRequestBreak();
// Acts on a pending Ctrl-Break, if any (see ConsoleReadKey).
void ConsoleCheckBreak();
// Whether a Ctrl-Break waits to be acted on; safe in a signal handler's
// wake-up path.
bool ConsoleBreakRequested();

// The 4000 bytes of the virtual screen.
uint8_t* VideoMemory();

// The cursor shape as programmed through the video BIOS: its first scan line
// and the height of the character cell it refers to (the last line does not
// change how the cursor is drawn).
void ConsoleSetCursorShape(uint8_t first_line, int cell_height);
CursorStyle ConsoleCursorStyle();

// The current screen, for the terminal and for tests.
ScreenView ConsoleView();

// The run-time error stop, for the installer's file steps, which know
// where it was called from. Writes the failure's explanation, when it has
// one, on a line of its own in red and white, then "Runtime error NNN at
// XXXX:YYYY." and a line end, straight to the console, and ends the program
// with exit code NNN and the failure, leaving the screen visible. NNN is
// the number in three decimal digits; the location is a stable address made
// from the call site (a code segment per source file and the line as offset).
[[noreturn]] void StopWith(runtime::Failure failure,
                           runtime::CodeSite where = runtime::CodeSite::current());
// The stop for an error the program met itself, with nothing more to say
// than its number (203: no memory for the screen buffer).
[[noreturn]] void RunError(int code, runtime::CodeSite where = runtime::CodeSite::current());

}  // namespace console

#endif  // QUOXCFG_CONSOLE_CONSOLE_H_
