// The real terminal: shows the console's virtual screen on the terminal's
// alternate screen, drawn by the program itself through the terminal type's
// capabilities (screen_renderer.h), each update in one write; turns the bytes
// of keys into DOS key codes (key_decoder.h). The alternate screen is taken
// at the first Present: what the program writes before goes on the caller's
// own screen. Signals are answered as terminal_signals.h says: after a stop
// and a continue, and after a resize, the whole screen is drawn again.
#ifndef QUOXCFG_CONSOLE_TTY_TERMINAL_H_
#define QUOXCFG_CONSOLE_TTY_TERMINAL_H_

#include <termios.h>

#include <memory>
#include <string>

#include "console/glyph_table.h"
#include "console/key_decoder.h"
#include "console/screen_renderer.h"
#include "console/terminal.h"
#include "console/terminal_type.h"

namespace console {

// Checks, without touching the terminal, that standard input and output are
// a terminal of at least 80x25. On failure returns false and a sentence for
// the operator in *problem.
bool CheckTerminalUsable(std::string* problem);

class TtyTerminal : public Terminal {
 public:
  TtyTerminal() = default;
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Reads the terminal type of standard output and installs the signal
  // handlers; the screen and the modes are taken at the first Present.
  // Returns false with a reason in *problem when the type cannot be driven;
  // the terminal is then untouched.
  bool Start(std::string* problem);

  void Present(const ScreenView& view) override;
  void Invalidate() override;
  KeyEvent ReadKey() override;
  void DiscardTypeAhead() override;
  void Bell() override;
  void Shutdown(runtime::EndStyle style, const ScreenView& last) override;
  void WriteOnCallersScreen(std::string_view characters) override;

 private:
  void TakeScreen(std::string* update);
  void CatchUp(std::string* update);
  bool SizeNotice(std::string* update);
  std::string LeaveSequence(bool reset_shape) const;

  bool started_ = false;
  bool entered_ = false;  // the alternate screen and the modes are the program's
  bool shut_down_ = false;
  bool bell_pending_ = false;
  bool notice_shown_ = false;
  struct termios caller_modes_ {};
  bool have_caller_modes_ = false;
  int columns_ = kColumns;
  int rows_ = kRows;
  TerminalType type_;
  std::unique_ptr<GlyphTable> glyphs_;  // made in Start, for the locale then set
  std::unique_ptr<ScreenRenderer> renderer_;
  std::string callers_text_;  // the start of a line on the caller's screen
  std::string update_;        // the bytes of the update being made
  KeyDecoder decoder_;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_TTY_TERMINAL_H_
