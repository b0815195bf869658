// The program's start and its main menu (menu.cc): the title, the three
// commands, the choice, and the command it runs.
#ifndef QUOXCFG_INSTALLER_MENU_H_
#define QUOXCFG_INSTALLER_MENU_H_

#include "installer/installer.h"

namespace installer {

// Start-up on a fresh `state`: "loading..", SaveScreen, ProgramDir, then the
// menu loop. Never returns normally: the program always ends through
// EndProgram.
[[noreturn]] void RunInstaller(InstallerState& state);
// Draws the menu and runs the chosen command, again and again, until a
// command or the "Q"/Esc choice ends the program.
[[noreturn]] void MenuLoop(InstallerState& state);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_MENU_H_
