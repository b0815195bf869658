#include "installer/menu.h"

#include "colourtext/colour_writer.h"
#include "console/screen_services.h"
#include "dosfiles/program_dir.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/uninstall_command.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// The menu's hot keys, one per row from row 5, marker in column 1.
constexpr char kMenuKeys[] = "IUQ";
constexpr int kMenuMarkerColumn = 1;
constexpr int kMenuFirstRow = 5;

void DrawMenu(const String255& program_dir) {
  console::HideCursor();
  // The background code and the clear leave the cursor on row 3.
  WriteColourLine("`r0`c              `2-=-=-=-=`0T`2he `0Z`2embrel `0C`2ONFIG `%V2.0`2=-=-=-=-");
  WriteColourLine("");
  WriteColourLine("  `2(`0I`2)nstall The Zembrel to LORD's In Game Module Section");
  WriteColourLine("  (`0U`2)ninstall The Zembrel from LORD's In Game Module Section");
  WriteColourLine("  (`0Q`2)uit To Dos");
  WriteColourLine("");
  // The directory the program was loaded from, not the process's current one.
  String255 directory_line("  `0Current Directory is `%");
  directory_line.Append(program_dir);
  directory_line.Append("`0.");
  WriteColourLine(directory_line);
}

}  // namespace

void RunInstaller(InstallerState& state) {
  WriteColourLine("loading..");
  state.screen_services.SaveScreen();
  state.program_dir = dosfiles::ProgramDirectory();
  MenuLoop(state);
}

void MenuLoop(InstallerState& state) {
  for (;;) {
    DrawMenu(state.program_dir);
    state.question = Question::kMenu;
    state.menu_choice =
        state.menu_selector.SelectChoice(kMenuKeys, kMenuMarkerColumn, kMenuFirstRow, 0);
    switch (state.menu_choice) {
      case 'U':
        UninstallCommand(state);
        break;
      case 'I':
        InstallCommand(state);
        break;
      default:  // "Q" or Esc
        ExitProgram(state);
    }
  }
}

}  // namespace installer
