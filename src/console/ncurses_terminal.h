// The real terminal: shows the console's virtual screen with ncursesw on the
// terminal's alternate screen and turns the bytes of keys into DOS key codes
// (key_decoder.h). The alternate screen is taken at the first Present: what
// the program writes before goes on the caller's own screen.
//
// Signals while it runs: Ctrl-C (SIGINT) is Ctrl-Break: it raises the
// console's break flag and wakes a blocked key read, which then reports
// kBreak. A resize (SIGWINCH) is reported as kResize, and so is SIGCONT,
// after which the program's terminal modes are put back at once and the
// screen is drawn anew. SIGTERM, SIGHUP and SIGQUIT (Ctrl-\) give the
// terminal back and end the process with exit code 128 + signal: through the
// normal end (ProgramEnd) when they arrive during a key wait, and through a
// direct restore of the terminal modes from the handler otherwise.
#ifndef QUOXCFG_CONSOLE_NCURSES_TERMINAL_H_
#define QUOXCFG_CONSOLE_NCURSES_TERMINAL_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/key_decoder.h"
#include "console/output_capture.h"
#include "console/sgr_filter.h"
#include "console/terminal.h"

namespace console {

// Checks, without touching the terminal, that standard input and output are
// a terminal of at least 80x25. On failure returns false and a sentence for
// the operator in *problem.
bool CheckTerminalUsable(std::string* problem);

class NcursesTerminal : public Terminal {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes over the terminal on standard input and output (alternate screen,
  // colours, keypad, no echo, signals as above). Returns false with a reason
  // in *problem when curses cannot be started; the terminal is then untouched.
  bool Start(std::string* problem);

  void Present(const ScreenView& view) override;
  void Invalidate() override;
  KeyEvent ReadKey() override;
  void DiscardTypeAhead() override;
  void Bell() override;
  void Shutdown(runtime::EndStyle style, const ScreenView& last) override;
  void WriteOnCallersScreen(std::string_view characters) override;

 private:
  void StartCurses();
  void TakeScreen();
  void SetUpColours();
  short PairFor(int foreground, int background) const;
  short ReadyPair(int foreground, int background);
  void DrawCell(int index, uint8_t character, uint8_t attribute);
  void DrawScreen(const ScreenView& view);
  void ShowCursorStyle(CursorStyle style);
  void CatchUp();
  bool ShowSizeNoticeIfSmall();
  void PaintLastColumn(const uint8_t* shown, const ScreenView& view);
  void AppendToUpdate(std::string_view bytes);

  bool started_ = false;
  bool entered_ = false;  // the alternate screen is the program's
  bool shut_down_ = false;
  bool bright_colours_ = false;  // 16 colours: bright foregrounds are colours 8-15
  bool has_colours_ = false;
  int pair_offset_ = 1;  // 0 when pair 0 has to stand for grey on black
  bool shadow_valid_ = false;
  uint8_t shadow_[kScreenBytes] = {};
  bool cursor_style_known_ = false;
  CursorStyle cursor_style_ = CursorStyle::kUnderline;
  bool cursor_style_changed_ = false;  // a DECSCUSR was sent and must be undone
  bool size_notice_shown_ = false;
  bool paint_last_column_ = false;  // see PaintLastColumn
  bool last_column_valid_ = false;
  uint8_t last_column_[kRows * 2] = {};  // what it shows: character, attribute
  bool pair_ready_[1 + 16 * 8] = {};
  std::string callers_text_;  // the start of a line on the caller's screen
  OutputCapture capture_;
  FILE* curses_out_ = nullptr;
  std::string update_;  // the bytes of the update being made
  SgrFilter sgr_filter_;
  KeyDecoder decoder_;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_NCURSES_TERMINAL_H_
