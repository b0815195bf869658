#include <cctype>
#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/run_error.h"
#include "dosfiles/dos_error.h"
#include "installer/host_files.h"
#include "installer/installer.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;
using internal::kLauncherName;
using internal::kMaintenanceName;

// CALL, so that MAINT.BAT goes on with its later lines (other modules'
// maintenance) once the launcher is done: a batch file started from another
// without it never returns.
constexpr char kMaintenanceLine[] = "call quox.bat /M";
constexpr int kDoneMarkerRow = 19;

void DropOneTrailingBackslash(String255& path) {
  if (!path.empty() && path[path.size() - 1] == '\\') path.Truncate(path.size() - 1);
}

// A percent sign in a batch line would be taken for a parameter or variable;
// doubled, the command interpreter reads it back as one.
std::string BatchText(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

void WriteLauncherLine(df::TextFileRecord& file, std::string_view text) {
  df::WriteLine(file, text);
  console::CheckIo();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when the line runs the launcher: it names it and is no comment (REM
// or ::, after blanks and an optional @).
bool CallsLauncher(std::string_view line) {
  if (!NamesModule(line)) return false;
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '@') ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::string_view command = line.substr(at);
  if (command.starts_with("::")) return false;
  bool rem = command.size() >= 3 && textutil::UpperChar(command[0]) == 'R' &&
             textutil::UpperChar(command[1]) == 'E' && textutil::UpperChar(command[2]) == 'M';
  // REM ends at a blank or a separator ("REM.", "REM:"), not in a longer word.
  bool rem_ends = command.size() == 3 || !std::isalnum(static_cast<unsigned char>(command[3]));
  return !(rem && rem_ends);
}

void ShowDoneMarker() {
  console::ConsoleGoto(1, kDoneMarkerRow);
  WriteColourLine("  `%Done!");
  console::ConsoleNewLine();
}

bool AskToAnnounce() {
  InstallerState& state = Installer();
  WriteColourLine("");
  WriteColourLine("  `2May I announce that it is here in the Daily Happenings and such?");
  WriteColour("  `0Choice [`%Y`0] `2: `%");
  int key = console::ConsoleReadKey();
  if (key == 13) key = 'Y';
  state.menu_choice = static_cast<char>(key);
  char answer = textutil::UpperChar(state.menu_choice);
  WriteColourLine(String255(std::string_view(&answer, 1)));
  return answer == 'Y';
}

void ShowSuccess() {
  WriteColourLine("");
  WriteColourLine("  `%Successfully installed The Zembrel. `2(Yes, it's that easy!)");
  WriteColourLine("");
  WriteColourLine("  `0To try it out locally, play LORD, probably like this:");
  WriteColourLine("  `%START.BAT 1 /L  `0<- From the `4LORD `0directory of course!");
  WriteColourLine("");
}

}  // namespace

namespace internal {

bool FitsBatchLine(std::string_view directory) {
  for (char c : directory) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '<' || c == '>' || c == '|') return false;
  }
  return true;
}

}  // namespace internal

SplitDir SplitDirectory(const String255& directory) {
  const std::string& text = directory.str();
  SplitDir split;
  if (text.find(':') != std::string::npos) {
    split.drive = std::string_view(text).substr(0, 2);
    if (text.size() > 3) split.path = std::string_view(text).substr(3);
  } else if (!text.empty() && text[0] == '\\') {
    split.path = std::string_view(text).substr(1);
  } else {
    split.path = directory;
  }
  return split;
}

void WriteLauncherBatch() {
  InstallerState& state = Installer();
  df::TextFileRecord& file = state.writer_file;
  df::Assign(file, state.host_dir + kLauncherName);
  df::Rewrite(file);
  console::CheckIo();
  WriteLauncherLine(file, "@ECHO OFF");

  SplitDir host = SplitDirectory(state.host_dir);
  state.host_drive = host.drive;
  state.host_path = host.path;
  SplitDir program = SplitDirectory(state.program_dir);
  state.program_drive = program.drive;
  state.program_path = program.path;
  if (state.program_dir.str().find(':') != std::string::npos) {
    WriteLauncherLine(file, state.program_drive);
  }
  DropOneTrailingBackslash(state.host_path);
  DropOneTrailingBackslash(state.program_path);

  WriteLauncherLine(file, "CD\\" + BatchText(state.program_path));
  WriteLauncherLine(file, "Zembrel.EXE %1");
  if (!state.host_drive.empty()) WriteLauncherLine(file, state.host_drive);
  // The last line has no line end: the file stops right after it.
  df::Write(file, "CD\\" + BatchText(state.host_path));
  console::CheckIo();
  df::Close(file);
  console::CheckIo();
}

void AddMaintenanceCall() {
  InstallerState& state = Installer();
  df::TextFileRecord& file = state.writer_file;
  std::string name = state.host_dir + kMaintenanceName;
  if (internal::OpenUnlessMissing(file, name)) {
    bool called = false;
    std::string line;
    while (!called && !df::Eof(file)) {
      df::ReadLine(file, &line);
      console::CheckIo();
      called = CallsLauncher(line);
    }
    console::CheckIo();
    df::Close(file);
    console::CheckIo();
    // A second install (after a hand edit of 3RDPARTY.DAT, or an uninstall
    // stopped half-way) finds its call there already.
    if (called) return;
  } else {
    df::Rewrite(file);
    console::CheckIo();
    df::Close(file);
    console::CheckIo();
  }
  // The layer completes a last line without line end first, so the call
  // always stands on a line of its own.
  df::Append(file);
  console::CheckIo();
  df::WriteLine(file, kMaintenanceLine);
  console::CheckIo();
  df::Close(file);
  console::CheckIo();
}

void FinishInstall() {
  ShowDoneMarker();
  AddMaintenanceCall();
  if (AskToAnnounce()) AnnounceModule();
  ShowSuccess();
  PauseForKey();
  ExitProgram();
}

}  // namespace installer
