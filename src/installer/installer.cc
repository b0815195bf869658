#include "installer/installer.h"

#include <algorithm>
#include <memory>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "dosfiles/program_dir.h"
#include "host/clock.h"
#include "input/line_editor.h"
#include "installer/directory_text.h"
#include "installer/outcome.h"
#include "runtime/exit_codes.h"
#include "runtime/program_end.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// The one instance of the installer's state. Held by pointer so that a reset
// can build a fresh one: the file records cannot be copied or assigned.
std::unique_ptr<InstallerState> g_state;

}  // namespace

InstallerState& Installer() {
  if (!g_state) g_state = std::make_unique<InstallerState>();
  return *g_state;
}

void ResetInstallerState() { g_state = std::make_unique<InstallerState>(); }

void ExitProgram() {
  console::ShowLineCursor();
  WriteColour("`r0`c");
  console::RestoreScreen();
  runtime::EndProgram(runtime::kExitDone, runtime::EndStyle::kRestoreCaller);
}

void PauseForKey() {
  WriteColour("`2");
  WriteColour("<MORE>");
  internal::Ask(Question::kMore);
  console::ConsoleReadKey();
  // Blank the prompt and come back to where it began.
  constexpr int kPromptLength = 6;
  for (int i = 0; i < kPromptLength; ++i) WriteColour("\b");
  for (int i = 0; i < kPromptLength; ++i) WriteColour(" ");
  for (int i = 0; i < kPromptLength; ++i) WriteColour("\b");
}

void ProgressDot() {
  internal::WaitATenth();
  WriteColour(".");
}

namespace internal {

void WaitATenth() {
  console::ConsoleFlush();
  if (Paced()) host::PauseHundredths(10);
}

void WriteWithProgressDots(String255 text, int dots) {
  WriteColour(text);
  for (int i = 0; i < dots; ++i) ProgressDot();
}

String255 EditDirectoryField(const String255& start) {
  return CleanDirectoryAnswer(input::EditLine(0, 0, 60, 1, 15, start));
}

}  // namespace internal

}  // namespace installer
