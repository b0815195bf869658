#include "installer/install_command.h"

#include <optional>
#include <string>
#include <vector>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/failures.h"
#include "dosfiles/program_dir.h"
#include "dosfiles/shared_driver.h"
#include "installer/checks.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/launcher.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "installer/not_found.h"
#include "installer/outcome.h"
#include "installer/remembered_dir.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;

// The default stays in HostDir; the command asks for the directory.
void RefuseRememberedDirectory(InstallerState& state, const String255& remembered,
                               const std::string& settings, const Owners& owners) {
  state.remembered_dir_refused = true;
  state.report = {Outcome::kRememberedDirRefused, remembered.str(), settings, "",
                  WhyNotUsed(owners)};
  WriteColour("  `4Not used: `0QUOXCFG.CFG names ");
  // Plain characters: the directory is shown as stored.
  console::ConsoleWrite(remembered);
  console::ConsoleNewLine();
  WriteColourLine(String255("  `0It belongs to " + UserName(owners.directory) +
                            ", not to root, you or the owner of QUOXCFG.CFG."));
}

void SaveSettings(InstallerState& state) {
  internal::WriteFileAnew(state.reader_file, state.program_dir + kSettingsFileName,
                          {state.host_dir.str()});
}

// Asks until LORD.EXE is found in the typed directory. An entry with nothing
// in it but blanks and markup ends the program.
void PromptForLordDirectory(InstallerState& state) {
  for (;;) {
    WriteColourLine("");
    WriteColourLine("  `0Please specify which directory LORD.EXE is in.");
    WriteColour("  Directory : ");
    state.question = Question::kLordDirectory;
    state.host_dir = internal::EditDirectoryField(state, state.host_dir);
    if (textutil::StripMarkup(state.host_dir).empty()) {
      state.report = {Outcome::kNoDirectory};
      ExitProgram(state);
    }
    WriteColourLine("");
    WriteColour("  `2Looking for ");
    // Plain characters: a grave accent in the directory is shown as typed.
    console::ConsoleWrite(state.host_dir + kLordProgramName);
    console::ConsoleNewLine();
    WriteColourLine("");
    internal::WriteWithProgressDots(state, "   `2That Path is...", 3);
    if (df::FileIsPresent(state.host_dir + kLordProgramName)) break;
    state.report = {Outcome::kLordNotFound, state.host_dir.str(), kLordProgramName};
    WriteColour(" `bBAD`2!");
    WriteColourLine("");
    WriteColourLine("  `0Er, sorry.  LORD.EXE isn't in there.  Try again please.");
    internal::ShowWhereLooked(state.host_dir, kLordProgramName);
  }
}

// The directory found is usable and no other instance works in it: then the
// settings file remembers it. Otherwise, having said why, false. An install
// of only what is missing first inspects what is in place (into *found),
// and writes the settings file only when it is not there.
bool AcceptLordDirectory(InstallerState& state, internal::CommandLocks& locks,
                         std::optional<Inspection>* found) {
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
    internal::StopOnFailure(std::move(failure));
  }
  if (!internal::DirectoriesHaveDosNames(state, verified) || !locks.Take(state, verified))
    return false;
  // Without a module list the install refuses as the menu's does.
  if (state.settings.only_missing && df::FileIsPresent(state.host_dir + kModuleListName))
    *found = InspectInstall(state);
  if (!*found || !(*found)->settings) SaveSettings(state);
  verified();
  return true;
}

// True when the module list holds an entry of ours: the module is installed
// already.
bool ScanForEntry(InstallerState& state) {
  return internal::HoldsOurLine(state.reader_file, state.host_dir + kModuleListName,
                                LordFile::kModuleList);
}

void AppendModuleEntry(InstallerState& state) {
  internal::AppendLines(
      state.reader_file, state.host_dir + kModuleListName,
      {state.host_dir + kLauncherName + kEntryLauncherArgument, kEntryDescription});
}

void ReportNoModuleList(InstallerState& state) {
  state.report = {Outcome::kNoModuleList, state.host_dir.str(), kModuleListName};
  WriteColourLine("  `4ERROR MAN!");
  WriteColourLine("");
  WriteColourLine("  `0No `%3RDPARTY.DAT `0file found in that dir.  Remember, LORD will");
  WriteColourLine("  automatically create it, after your 1st user plays. ");
  internal::ShowWhereLooked(state.host_dir, kModuleListName);
  WriteColourLine("");
  PauseForKey(state);
}

void ReportAlreadyInstalled(InstallerState& state) {
  state.report = {Outcome::kAlreadyInstalled, state.host_dir.str(), kModuleListName};
  WriteColourLine("  `%WOAH BABY!`2");
  WriteColourLine("");
  WriteColourLine("  The Zembrel appears to already be installed.  Please uninstall");
  WriteColourLine("  before using this option.");
  WriteColourLine("");
  PauseForKey(state);
}

// The parts the inspection found missing, in the order the install writes them:
// the settings file (written already), the launcher, the entry, the call.
std::vector<std::string> MissingParts(const Inspection& found) {
  std::vector<std::string> parts;
  if (!found.settings) parts.push_back(kSettingsFileName);
  if (!found.launcher) parts.push_back(kLauncherName);
  if (!found.entry) parts.push_back("the 3RDPARTY.DAT entry");
  if (!found.maintenance_call) parts.push_back("the MAINT.BAT call");
  return parts;
}

[[noreturn]] void SayNothingWasMissing(InstallerState& state) {
  state.report = {Outcome::kInstalled};
  WriteColourLine("  `%The Zembrel is installed already.  `0Nothing was changed.");
  WriteColourLine("");
  ExitProgram(state);
}

// The install of a module partly in place: what is there stays as it is,
// the rest is written as a whole install writes it, in its order. The
// announcement goes with the entry: a module listed already was announced
// when it was listed.
[[noreturn]] void InstallWhatIsMissing(InstallerState& state, const Inspection& found) {
  WriteColourLine("");
  const bool any_in_place =
      found.entry || found.launcher || found.maintenance_call || found.settings;
  if (found.entry && found.launcher && found.maintenance_call && found.settings)
    SayNothingWasMissing(state);
  internal::Lines written;
  if (!found.launcher) written.push_back(state.host_dir + kLauncherName);
  if (!found.entry) written.push_back(state.host_dir + kModuleListName);
  if (!found.maintenance_call) written.push_back(state.host_dir + kMaintenanceName);
  internal::RefuseUnlessWritable(written);
  WriteColourLine("  `%Everything looks good!");
  if (!found.launcher) WriteLauncherBatch(state);
  if (!found.entry) AppendModuleEntry(state);
  FinishInstall(state, !found.entry,
                any_in_place ? MissingParts(found) : std::vector<std::string>());
}

}  // namespace

Inspection InspectInstall(InstallerState& state) {
  Inspection found;
  bool list_missing = false, maintenance_missing = false;
  found.entry = internal::HoldsOurLine(state.reader_file, state.host_dir + kModuleListName,
                                       LordFile::kModuleList, &list_missing);
  found.module_list = !list_missing;
  found.launcher = df::FileIsPresent(state.host_dir + kLauncherName);
  found.maintenance_call =
      internal::HoldsOurLine(state.reader_file, state.host_dir + kMaintenanceName,
                             LordFile::kMaintenance, &maintenance_missing);
  found.settings = df::FileIsPresent(state.program_dir + kSettingsFileName);
  return found;
}

Inspection InspectForStatus(InstallerState& state) {
  const bool lord_program = df::FileIsPresent(state.host_dir + kLordProgramName);
  Inspection found = InspectInstall(state);
  found.lord_program = lord_program;
  found.temporaries = TemporariesLeft(state.host_dir.str(), state.program_dir.str());
  return found;
}

std::vector<std::string> TemporariesLeft(const std::string& lord_dir,
                                         const std::string& program_dir) {
  std::vector<std::string> left;
  for (const char* name : kLordTemporaries) {
    if (df::FileIsPresent(lord_dir + name)) left.push_back(lord_dir + name);
  }
  if (df::FileIsPresent(program_dir + kSettingsTemporary))
    left.push_back(program_dir + kSettingsTemporary);
  return left;
}

bool NothingIsMissing(InstallerState& state) {
  // What the install would refuse or stop at is left to it, to say why:
  // the files are looked into only in a LORD directory that is there.
  if (textutil::StripMarkup(state.host_dir).empty() ||
      !df::FileIsPresent(state.program_dir + df::kModuleProgramName) ||
      !df::FileIsPresent(state.host_dir + kLordProgramName) ||
      !df::FileIsPresent(state.host_dir + kModuleListName))
    return false;
  const Inspection found = InspectInstall(state);
  return found.entry && found.launcher && found.maintenance_call && found.settings;
}

void LoadHostDir(InstallerState& state) {
  console::ConsoleGoto(1, 10);
  if (state.settings.lord_dir_answer) {
    state.host_dir = *state.settings.lord_dir_answer;
    return;
  }
  state.host_dir = kDefaultHostDir;
  const std::string settings = state.program_dir + kSettingsFileName;
  if (!df::FileIsPresent(settings)) return;
  uid_t settings_owner = 0;
  const String255 remembered(  // as stored: no upper-casing or trimming
      internal::ReadFirstLine(state.reader_file, settings, &settings_owner));
  if (const std::optional<Owners> owners =
          RememberedDirectoryRefused(settings_owner, remembered.str())) {
    RefuseRememberedDirectory(state, remembered, settings, *owners);
    return;
  }
  state.host_dir = remembered;
}

void InstallCommand(InstallerState& state) {
  if (!internal::DrivesAreMapped(state)) return;
  LoadHostDir(state);
  if (!internal::ModuleProgramIsPresent(state)) return;
  PromptForLordDirectory(state);
  internal::CommandLocks locks;
  std::optional<Inspection> found;
  if (!AcceptLordDirectory(state, locks, &found)) return;
  internal::WriteWithProgressDots(state, "  `0Examining 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  if (!df::FileIsPresent(state.host_dir + kModuleListName)) {
    ReportNoModuleList(state);
    return;
  }
  if (found) InstallWhatIsMissing(state, *found);
  const bool already_installed = ScanForEntry(state);
  WriteColourLine("");
  if (already_installed) {
    ReportAlreadyInstalled(state);
    return;
  }
  // The launcher, the entry and the maintenance call go together: a file of
  // the three that may not be written stops the install before any of them.
  internal::RefuseUnlessWritable({state.host_dir + kLauncherName, state.host_dir + kModuleListName,
                                  state.host_dir + kMaintenanceName});
  WriteColourLine("  `%Everything looks good!");
  // The launcher first: a stop between the two never leaves LORD an entry
  // that points at no QUOX.BAT.
  WriteLauncherBatch(state);
  AppendModuleEntry(state);
  FinishInstall(state);
}

}  // namespace installer
