#include "installer/installer.h"

#include <algorithm>
#include <memory>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/clock.h"
#include "dosfiles/program_dir.h"
#include "input/choice_selector.h"
#include "input/line_editor.h"
#include "installer/install_command.h"
#include "installer/outcome.h"
#include "installer/uninstall_command.h"
#include "runtime/program_end.h"
#include "screen/screen_services.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// The one instance of the installer's state. Held by pointer so that a reset
// can build a fresh one: the file records cannot be copied or assigned.
std::unique_ptr<InstallerState> g_state;

// The menu's hot keys, one per row from row 5, marker in column 1.
constexpr char kMenuKeys[] = "IUQ";
constexpr int kMenuMarkerColumn = 1;
constexpr int kMenuFirstRow = 5;

void DrawMenu() {
  screen::HideCursor();
  // The background code and the clear leave the cursor on row 3.
  WriteColourLine("`r0`c              `2-=-=-=-=`0T`2he `0Z`2embrel `0C`2ONFIG `%V2.0`2=-=-=-=-");
  WriteColourLine("");
  WriteColourLine("  `2(`0I`2)nstall The Zembrel to LORD's In Game Module Section");
  WriteColourLine("  (`0U`2)ninstall The Zembrel from LORD's In Game Module Section");
  WriteColourLine("  (`0Q`2)uit To Dos");
  WriteColourLine("");
  // The directory the program was loaded from, not the process's current one.
  String255 directory_line("  `0Current Directory is `%");
  directory_line.Append(Installer().program_dir);
  directory_line.Append("`0.");
  WriteColourLine(directory_line);
}

}  // namespace

InstallerState& Installer() {
  if (!g_state) g_state = std::make_unique<InstallerState>();
  return *g_state;
}

void ResetInstallerState() { g_state = std::make_unique<InstallerState>(); }

void RunInstaller() {
  WriteColourLine("loading..");
  screen::SaveScreen();
  Installer().program_dir = dosfiles::ProgramDirectory();
  MenuLoop();
}

void MenuLoop() {
  for (;;) {
    DrawMenu();
    InstallerState& state = Installer();
    internal::Ask(Question::kMenu);
    state.menu_choice = input::SelectChoice(kMenuKeys, kMenuMarkerColumn, kMenuFirstRow, 0);
    switch (state.menu_choice) {
      case 'U':
        UninstallCommand();
        break;
      case 'I':
        InstallCommand();
        break;
      default:  // "Q" or Esc
        ExitProgram();
    }
  }
}

void ExitProgram() {
  screen::ShowLineCursor();
  WriteColour("`r0`c");
  screen::RestoreScreen();
  runtime::EndProgram(0, runtime::EndStyle::kRestoreCaller);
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
  if (Paced()) dosfiles::PauseHundredths(10);
}

void WriteWithProgressDots(String255 text, int dots) {
  WriteColour(text);
  for (int i = 0; i < dots; ++i) ProgressDot();
}

String255 EditDirectoryField(const String255& start) {
  return CleanDirectoryAnswer(input::EditLine(0, 0, 60, 1, 15, start));
}

String255 CleanDirectoryAnswer(const String255& typed) {
  std::string text = textutil::TrimSpaces(textutil::UpperText(typed)).str();
  std::replace(text.begin(), text.end(), '/', '\\');
  return String255(text);
}

}  // namespace internal

}  // namespace installer
