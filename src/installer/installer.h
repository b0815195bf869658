// The installer: its state, start-up, the main menu and the helpers the
// commands share (installer.cc). The commands have headers of their own:
// install_command.h, launcher.h, announce.h, uninstall_command.h,
// auto_delete.h; the menu is menu.h; module_lines.h says how a line names
// the module, directory_text.h how a directory is taken as text.
//
// The program makes one InstallerState and passes it to the menu and the
// commands; it lives for the whole run. Commands end the program through
// runtime::EndProgram (which throws runtime::ProgramEnd); a failed file
// operation ends it through the run-time error stop of the file step that
// met it (file_steps.h).
#ifndef QUOXCFG_INSTALLER_INSTALLER_H_
#define QUOXCFG_INSTALLER_INSTALLER_H_

#include <string>
#include <string_view>

#include "console/screen_services.h"
#include "dosfiles/text_file.h"
#include "input/choice_selector.h"
#include "input/line_editor.h"
#include "installer/outcome.h"
#include "textutil/string255.h"

namespace installer {

using textutil::String255;

inline constexpr char kDefaultHostDir[] = "C:\\LORD\\";

// What the menu and the commands share for the run. The file records cannot
// be copied: a fresh run makes a fresh state.
struct InstallerState {
  String255 program_dir;  // ends in a backslash; set once at start-up
  String255 host_dir;     // the LORD directory as text, normally ending in a backslash
  char menu_choice = 0;   // the key the menu or the last question read
  // Reads QUOXCFG.CFG, 3RDPARTY.DAT and MAINT.BAT; writes QUOXCFG.CFG and
  // appends to 3RDPARTY.DAT.
  dosfiles::TextFileRecord reader_file;
  dosfiles::TextFileRecord writer_file;  // writes QUOX.BAT, appends to MAINT.BAT
  dosfiles::TextFileRecord hold_file;    // writes 3RDPARTY.HOL and MAINT.HOL
  // The directory QUOXCFG.CFG remembers belongs to a third user: it was not
  // used, and the commands ask for one instead.
  bool remembered_dir_refused = false;
  // The menu's marker stays where the arrow keys left it, and the directory
  // prompts share one insert mode, for the run.
  input::ChoiceSelector menu_selector;
  input::LineEditor line_editor;
  // The caller's screen, saved at start-up and given back at the normal end.
  // The program reserves its buffer before the installer runs.
  console::ScreenServices screen_services;

  CommandSettings settings;
  Question question = Question::kNone;  // what the program waits for at its next key
  Reported report;                      // what a command said last about how it ends
};

// The normal end: line cursor, black clear screen, caller's screen back, 0.
[[noreturn]] void ExitProgram(InstallerState& state);
// "<MORE>", one key, the prompt erased; colour 2 stays in force.
void PauseForKey(InstallerState& state);
// A tenth of a second's pause (unless the settings say otherwise), then ".".
void ProgressDot(const InstallerState& state);

namespace internal {
// Shows the screen and waits a tenth of a second, as between progress dots,
// when the settings pace the output.
void WaitATenth(const InstallerState& state);
// Text `text` and then `dots` progress dots: "  Examining 3RDPARTY.DAT file."
// and two more, paced.
void WriteWithProgressDots(const InstallerState& state, String255 text, int dots);
// The directory field at the cursor (60 characters, white on blue), its
// answer cleaned by CleanDirectoryAnswer, as both commands ask for a directory.
String255 EditDirectoryField(InstallerState& state, const String255& start);
}  // namespace internal

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_INSTALLER_H_
