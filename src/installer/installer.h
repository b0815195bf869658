// The installer: start-up, the main menu, the install and uninstall commands
// and the host files they edit. All state lives in `Installer()`, for the
// whole run. Commands end the program through runtime::EndProgram (which
// throws runtime::ProgramEnd); a failed file operation ends it through the
// run-time error stop at the step's next I/O check.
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
  bool skip_next = false;                 // SkipNext
  bool entry_found = false;               // EntryFound
};
InstallerState& Installer();
// Puts every field back as at program start (closing nothing: tests call it
// between runs, after the files of the last run were closed or abandoned).
void ResetInstallerState();

// Start-up: "loading..", SaveScreen, ProgramDir, then the menu loop. Never
// returns normally: the program always ends through EndProgram.
[[noreturn]] void RunInstaller();
// Draws the menu and runs the chosen command, again and again, until a
// command or the "Q"/Esc choice ends the program.
[[noreturn]] void MenuLoop();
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
// A DOS directory as typed or given: upper-cased, without leading and
// trailing blanks, and with every "/" turned into "\". DOS takes either as a
// separator, but the command interpreter reads "/LORD/" as switches, so a
// module entry or a launcher line written with "/" would never run.
String255 CleanDirectoryAnswer(const String255& typed);
}  // namespace internal

// Install.
// Cursor to column 1, row 10; HostDir := "C:\LORD\" or, when the settings
// file is there, its first line as stored.
void LoadHostDir();
// Returns to the menu when the LORD tree is not ready for the entry; ends the
// program otherwise.
void InstallCommand();
// After the launcher and the entry: the maintenance file, the announcement
// question and the end.
[[noreturn]] void FinishInstall();
struct SplitDir {
  String255 drive;  // "C:" when the directory holds a colon, else empty
  String255 path;   // the rest, without its leading backslash
};
SplitDir SplitDirectory(const String255& directory);
// Writes HostDir + "QUOX.BAT" afresh from HostDir and ProgramDir; sets the
// four split pieces of the state.
void WriteLauncherBatch();
// Appends "call quox.bat /M" to HostDir + "MAINT.BAT", creating it when
// missing, unless a line that is not a comment already calls the launcher.
void AddMaintenanceCall();
// The news item in LOGNOW.TXT (only when it exists) and the new message in
// Bar.txt (only when it exists). Writes nothing on the screen.
void AnnounceModule();

// Uninstall.
// Returns to the menu (when nothing was found, or the auto deletion is
// declined) or ends the program after the auto deletion.
void UninstallCommand();
// Replaces `source` by a copy without the lines that name the module (and,
// with drop_following, without the line after each run of them), written
// through `copy`. Lines are copied whole. Sets EntryFound.
void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following);
// The auto deletion question; returns when declined, else ends the program.
void AutoDelete();
// "Deleting "name"....", the deletion, "Ok!". An entry of that name that
// cannot be deleted stops the program with a run-time error before the "Ok!".
void DeleteWithReport(std::string_view name);

// True when the line, upper-cased, contains "QUOX.BAT". Looks at the whole
// line without copying it.
bool NamesModule(std::string_view line);
// Where "QUOX.BAT" first stands in `text`, in any case, or npos.
size_t FindModuleName(std::string_view text);
// The install's test of a line of 3RDPARTY.DAT: it names the module and is
// no comment (";").
bool ListsModule(std::string_view line);
// The test of a line of MAINT.BAT: it runs the launcher, that is, it names it
// and is no comment (REM or ::, after blanks and an optional @).
bool CallsLauncher(const std::string& line);

// What of the module is in place in the LORD directory of HostDir (set by
// LoadHostDir), read without changing anything.
struct Inspection {
  bool lord_program = false;      // LORD.EXE
  bool module_list = false;       // 3RDPARTY.DAT
  bool entry = false;             // a line of 3RDPARTY.DAT that lists the module
  bool launcher = false;          // QUOX.BAT
  bool maintenance_call = false;  // a line of MAINT.BAT that runs the launcher
  bool settings = false;          // QUOXCFG.CFG in the program's directory
};
Inspection InspectInstall();

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_INSTALLER_H_
