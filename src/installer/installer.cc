/*
 * Ends the run, pauses behind an erasable prompt, paces progress dots and reads a directory
 * answer, all on the InstallerState the caller passes in.
 */
#include "installer/installer.h"

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "dosfiles/program_dir.h"
#include "host/clock.h"
#include "input/line_editor.h"
#include "installer/directory_text.h"
#include "runtime/exit_codes.h"
#include "runtime/program_end.h"
#include "textutil/text_helpers.h"

namespace installer {

using colourtext::WriteColour;

void ExitProgram(InstallerState& state) {
  console::ShowLineCursor();
  WriteColour("`r0`c");
  state.screen_services.RestoreScreen();
  // EndProgram throws, so the cursor and the caller's screen must be put back before it.
  runtime::EndProgram(runtime::kExitDone, runtime::EndStyle::kRestoreCaller);
}

void PauseForKey(InstallerState& state) {
  WriteColour("`2");
  WriteColour("<MORE>");
  state.question = Question::kMore;
  // Which key it was does not matter. An extended key such as Up takes two reads, so its scan code
  // stays for the next one.
  console::ConsoleReadKey();
  // Blank the prompt and come back to where it began.
  constexpr int kPromptLength = 6;
  for (int i = 0; i < kPromptLength; ++i) WriteColour("\b");
  for (int i = 0; i < kPromptLength; ++i) WriteColour(" ");
  for (int i = 0; i < kPromptLength; ++i) WriteColour("\b");
}

void ProgressDot(const InstallerState& state) {
  internal::WaitATenth(state);
  WriteColour(".");
}

namespace internal {

void WaitATenth(const InstallerState& state) {
  // The flush comes first, and also without pacing, so that the text written so far shows before
  // the wait.
  console::ConsoleFlush();
  if (state.settings.paced) host::PauseHundredths(10);
}

void WriteWithProgressDots(const InstallerState& state, String255 text, int dots) {
  WriteColour(text);
  for (int i = 0; i < dots; ++i) ProgressDot(state);
}

String255 EditDirectoryField(InstallerState& state, const String255& start) {
  return CleanDirectoryAnswer(state.line_editor.EditLine(0, 0, 60, 1, 15, start));
}

}  // namespace internal

}  // namespace installer
