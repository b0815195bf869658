// The installer: start-up, the main menu, the install and uninstall commands
// and the host files they edit. All state lives in `Installer()`, for the
// whole run. Commands end the program through console::EndProgram.
#ifndef QUOXCFG_INSTALLER_INSTALLER_H_
#define QUOXCFG_INSTALLER_INSTALLER_H_

#include "dosfiles/text_file.h"
#include "textutil/string255.h"

namespace installer {

using textutil::String255;

inline constexpr char kDefaultHostDir[] = "C:\\LORD\\";
inline constexpr char kProgramFileName[] = "QUOXCFG.EXE";

struct InstallerState {
  String255 program_dir;  // ProgramDir: ends in a backslash; set once
  String255 line_buffer;  // LineBuffer
  String255 host_dir;     // HostDir: the LORD directory as text
  char menu_choice = 0;   // MenuChoice
  dosfiles::TextFileRecord reader_file;  // ReaderFile
  dosfiles::TextFileRecord writer_file;  // WriterFile
  dosfiles::TextFileRecord hold_file;    // HoldFile
  String255 host_drive, host_path;        // HostDrive, HostPath
  String255 program_drive, program_path;  // ProgramDrive, ProgramPath
  bool already_installed = false;         // AlreadyInstalled
  bool skip_next = false;                 // SkipNext
  bool entry_found = false;               // EntryFound
};
InstallerState& Installer();
void ResetInstallerState();

// Start-up: "loading..", SaveScreen, ProgramDir, then the menu loop. Never
// returns normally: the program always ends through EndProgram.
[[noreturn]] void RunInstaller();
void MenuLoop();
// The normal end: line cursor, black clear screen, caller's screen back, 0.
[[noreturn]] void ExitProgram();
// "<MORE>", one key, the prompt erased; colour 2 stays in force.
void PauseForKey();
// A tenth of a second's pause, then ".".
void ProgressDot();

// Install.
void LoadHostDir();
void InstallCommand();
// Launcher and maintenance files, the announcement question and the end.
[[noreturn]] void FinishInstall();
struct SplitDir {
  String255 drive;
  String255 path;
};
SplitDir SplitDirectory(const String255& directory);
void WriteLauncherBatch();
void AddMaintenanceCall();
void AnnounceModule();

// Uninstall.
void UninstallCommand();
void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following);
void AutoDelete();
void DeleteWithReport(const String255& name);

// True when the line, upper-cased, contains "QUOX.BAT".
bool NamesModule(std::string_view line);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_INSTALLER_H_
