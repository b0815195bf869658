// The installer: its state, start-up, the main menu and the helpers the
// commands share (installer.cc). The commands have headers of their own:
// install_command.h, launcher.h, announce.h, uninstall_command.h,
// auto_delete.h; the menu is menu.h; module_lines.h says how a line names
// the module, directory_text.h how a directory is taken as text. All state lives in `Installer()`,
// for the whole run. Commands end the program through runtime::EndProgram (which throws
// runtime::ProgramEnd); a failed file operation ends it through the run-time error stop of the
// file step that met it (file_steps.h).
#ifndef QUOXCFG_INSTALLER_INSTALLER_H_
#define QUOXCFG_INSTALLER_INSTALLER_H_

#include <string>
#include <string_view>

#include "dosfiles/text_file.h"
#include "textutil/string255.h"

namespace installer {

using textutil::String255;

inline constexpr char kDefaultHostDir[] = "C:\\LORD\\";

struct InstallerState {
  String255 program_dir;  // ProgramDir: ends in a backslash; set once
  String255 line_buffer;  // LineBuffer: first 255 characters of the last line scanned
  String255 host_dir;     // HostDir: the LORD directory as text
  char menu_choice = 0;   // MenuChoice
  dosfiles::TextFileRecord reader_file;   // ReaderFile
  dosfiles::TextFileRecord writer_file;   // WriterFile
  dosfiles::TextFileRecord hold_file;     // HoldFile
  String255 host_drive, host_path;        // HostDrive, HostPath
  String255 program_drive, program_path;  // ProgramDrive, ProgramPath
  bool already_installed = false;         // AlreadyInstalled
  // The directory QUOXCFG.CFG remembers belongs to a third user: it was not
  // used, and the commands ask for one instead.
  bool remembered_dir_refused = false;
};
InstallerState& Installer();
// Puts every field back as at program start (closing nothing: tests call it
// between runs, after the files of the last run were closed or abandoned).
void ResetInstallerState();

// The normal end: line cursor, black clear screen, caller's screen back, 0.
[[noreturn]] void ExitProgram();
// "<MORE>", one key, the prompt erased; colour 2 stays in force.
void PauseForKey();
// A tenth of a second's pause, then ".".
void ProgressDot();

namespace internal {
// Shows the screen and waits a tenth of a second, as between progress dots.
void WaitATenth();
// Text `text` and then `dots` progress dots: "  Examining 3RDPARTY.DAT file."
// and two more, paced.
void WriteWithProgressDots(String255 text, int dots);
// The directory field at the cursor (60 characters, white on blue), its
// answer cleaned by CleanDirectoryAnswer, as both commands ask for a directory.
String255 EditDirectoryField(const String255& start);
}  // namespace internal

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_INSTALLER_H_
