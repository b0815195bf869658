#include "installer/install_command.h"

#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/shared_driver.h"
#include "installer/checks.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/launcher.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "installer/not_found.h"
#include "installer/outcome.h"
#include "runtime/pending_error.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;

void SaveSettings() {
  InstallerState& state = Installer();
  internal::WriteFileAnew(state.reader_file, state.program_dir + kSettingsFileName,
                          {state.host_dir.str()});
}

// Asks until LORD.EXE is found in the typed directory. An entry with nothing
// in it but blanks and markup ends the program.
void PromptForLordDirectory() {
  InstallerState& state = Installer();
  for (;;) {
    WriteColourLine("");
    WriteColourLine("  `0Please specify which directory LORD.EXE is in.");
    WriteColour("  Directory : ");
    internal::Ask(Question::kLordDirectory);
    state.host_dir = internal::EditDirectoryField(state.host_dir);
    if (textutil::StripMarkup(state.host_dir).empty()) {
      internal::Report(Outcome::kNoDirectory);
      ExitProgram();
    }
    WriteColourLine("");
    WriteColour("  `2Looking for ");
    // Plain characters: a grave accent in the directory is shown as typed.
    console::ConsoleWrite(state.host_dir + kLordProgramName);
    console::ConsoleNewLine();
    WriteColourLine("");
    internal::WriteWithProgressDots("   `2That Path is...", 3);
    if (df::FileIsPresent(state.host_dir + kLordProgramName)) break;
    internal::Report({Outcome::kLordNotFound, state.host_dir.str(), kLordProgramName});
    WriteColour(" `bBAD`2!");
    WriteColourLine("");
    WriteColourLine("  `0Er, sorry.  LORD.EXE isn't in there.  Try again please.");
    internal::ShowWhereLooked(state.host_dir, kLordProgramName);
  }
}

// The directory found is usable and no other instance works in it: then the
// settings file remembers it. Otherwise, having said why, false.
bool AcceptLordDirectory(internal::CommandLocks& locks) {
  const InstallerState& state = Installer();
  // A refusal still confirms what was looked for; it comes before any file
  // changes.
  auto verified = [] {
    WriteColourLine("`0VERIFIED`2!");
    WriteColourLine("");
  };
  // A directory that cannot stand in the launcher's command lines would make
  // QUOX.BAT run something else: such a path is refused, as DOS refuses a
  // path it cannot parse.
  for (const String255* directory : {&state.host_dir, &state.program_dir}) {
    if (internal::FitsBatchLine(*directory)) continue;
    runtime::Failure failure = runtime::Refused(df::kPathNotFound, runtime::Refusal::kBatchLine);
    failure.action = "use";
    failure.dos_name = directory->str();
    console::StopWith(std::move(failure));
  }
  if (!internal::DirectoriesHaveDosNames(verified) || !locks.Take(verified)) return false;
  SaveSettings();
  verified();
  return true;
}

// Sets AlreadyInstalled when a line that is not a comment names the module.
// The whole line is looked at, however long; LineBuffer keeps its first 255
// characters.
void ScanForEntry() {
  InstallerState& state = Installer();
  std::string last_line;
  state.already_installed = internal::ReadLinesUntil(
      state.reader_file, state.host_dir + kModuleListName,
      [](const std::string& line) { return ListsModule(line); }, &last_line);
  state.line_buffer = String255(last_line);
}

void AppendModuleEntry() {
  InstallerState& state = Installer();
  internal::AppendLines(
      state.reader_file, state.host_dir + kModuleListName,
      {state.host_dir + kLauncherName + kEntryLauncherArgument, kEntryDescription});
}

void ReportNoModuleList() {
  const InstallerState& state = Installer();
  internal::Report({Outcome::kNoModuleList, state.host_dir.str(), kModuleListName});
  WriteColourLine("  `4ERROR MAN!");
  WriteColourLine("");
  WriteColourLine("  `0No `%3RDPARTY.DAT `0file found in that dir.  Remember, LORD will");
  WriteColourLine("  automatically create it, after your 1st user plays. ");
  internal::ShowWhereLooked(state.host_dir, kModuleListName);
  WriteColourLine("");
  PauseForKey();
}

void ReportAlreadyInstalled() {
  internal::Report({Outcome::kAlreadyInstalled, Installer().host_dir.str(), kModuleListName});
  WriteColourLine("  `%WOAH BABY!`2");
  WriteColourLine("");
  WriteColourLine("  The Zembrel appears to already be installed.  Please uninstall");
  WriteColourLine("  before using this option.");
  WriteColourLine("");
  PauseForKey();
}

}  // namespace

Inspection InspectInstall() {
  InstallerState& state = Installer();
  Inspection found;
  auto lines_of = [&](const char* name, const internal::LineTest& test, bool* present) {
    bool missing = false;
    bool hit =
        internal::ReadLinesUntil(state.reader_file, state.host_dir + name, test, nullptr, &missing);
    if (present != nullptr) *present = !missing;
    return hit;
  };
  found.lord_program = df::FileIsPresent(state.host_dir + kLordProgramName);
  found.entry = lines_of(
      kModuleListName, [](const std::string& l) { return ListsModule(l); }, &found.module_list);
  found.launcher = df::FileIsPresent(state.host_dir + kLauncherName);
  found.maintenance_call = lines_of(kMaintenanceName, CallsLauncher, nullptr);
  found.settings = df::FileIsPresent(state.program_dir + kSettingsFileName);
  for (const char* name : {kModuleListCopy, kMaintenanceCopy, kBarCopy, kLauncherTemporary}) {
    if (df::FileIsPresent(state.host_dir + name))
      found.temporaries.push_back(state.host_dir + name);
  }
  if (df::FileIsPresent(state.program_dir + kSettingsTemporary))
    found.temporaries.push_back(state.program_dir + kSettingsTemporary);
  return found;
}

void LoadHostDir() {
  InstallerState& state = Installer();
  console::ConsoleGoto(1, 10);
  if (LordDirectoryAnswer()) {
    state.host_dir = *LordDirectoryAnswer();
    return;
  }
  state.host_dir = kDefaultHostDir;
  const std::string settings = state.program_dir + kSettingsFileName;
  if (!df::FileIsPresent(settings)) return;
  std::string first_line;
  internal::ReadLinesUntil(
      state.reader_file, settings, [](const std::string&) { return true; }, &first_line);
  state.host_dir = String255(first_line);  // as stored: no upper-casing or trimming
}

void InstallCommand() {
  LoadHostDir();
  if (!internal::ModuleProgramIsPresent()) return;
  PromptForLordDirectory();
  internal::CommandLocks locks;
  if (!AcceptLordDirectory(locks)) return;
  InstallerState& state = Installer();
  internal::WriteWithProgressDots("  `0Examining 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  if (!df::FileIsPresent(state.host_dir + kModuleListName)) {
    ReportNoModuleList();
    return;
  }
  ScanForEntry();
  WriteColourLine("");
  if (state.already_installed) {
    ReportAlreadyInstalled();
    return;
  }
  // The launcher, the entry and the maintenance call go together: a file of
  // the three that may not be written stops the install before any of them.
  internal::RefuseUnlessWritable({state.host_dir + kLauncherName, state.host_dir + kModuleListName,
                                  state.host_dir + kMaintenanceName});
  WriteColourLine("  `%Everything looks good!");
  // The launcher first: a stop between the two never leaves LORD an entry
  // that points at no QUOX.BAT.
  WriteLauncherBatch();
  AppendModuleEntry();
  FinishInstall();
}

}  // namespace installer
