// The last screen printed on the caller's own screen, for an end that leaves
// it visible (a run-time error stop, a break, the auto deletion): plain text
// lines in the terminal type's own attributes, so that it scrolls away with
// the rest of the shell's output.
#ifndef QUOXCFG_CONSOLE_LAST_SCREEN_H_
#define QUOXCFG_CONSOLE_LAST_SCREEN_H_

#include <string>

#include "console/terminal.h"
#include "console/terminal_type.h"

namespace console {

// Rows up to the last one that shows anything (or holds the cursor), their
// trailing black blanks dropped, each row ended by a reset and CR LF; the
// colours as the type shows them, or without colours bold for the bright
// foregrounds and reverse video for any background.
std::string RenderLastScreen(const ScreenView& view, const TerminalType& type);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_LAST_SCREEN_H_
