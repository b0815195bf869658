#include "cli/subcommands.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/script_terminal.h"
#include "console/console.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "dosfiles/program_dir.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "installer/uninstall_command.h"
#include "runtime/pending_error.h"
#include "runtime/program_end.h"
#include "screen/screen_services.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

using installer::Outcome;
using installer::Reported;
using textutil::String255;

// The exit code of what a command last reported.
int ExitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kInstalled:
    case Outcome::kUninstalled:
      return kExitDone;
    case Outcome::kAlreadyInstalled:
      return kExitAlreadyInstalled;
    case Outcome::kNotInstalled:
      return kExitNotInstalled;
    case Outcome::kLordNotFound:
      return kExitLordNotFound;
    case Outcome::kNoModuleList:
      return kExitNoModuleList;
    case Outcome::kBusy:
      return kExitBusy;
    case Outcome::kLongName:
      return kExitLongName;
    case Outcome::kNoDirectory:
      return kExitNoDirectory;
    case Outcome::kNoModuleProgram:
      return kExitNoModuleProgram;
    case Outcome::kNone:
      break;
  }
  return kExitInternal;
}

std::string Host(const std::string& utf8) { return textutil::VisibleHostText(utf8); }

// Where a directory of the status leads on the host, or why it leads nowhere.
std::string WhereItLeads(const std::string& dos_dir) {
  const dosfiles::PathLookup lookup = dosfiles::LookUpDosPath(dos_dir.empty() ? "." : dos_dir);
  switch (lookup.result) {
    case dosfiles::PathLookup::kFound:
      return " (" + Host(lookup.host_path) + ")";
    case dosfiles::PathLookup::kUnmappedDrive:
      return std::string(" (drive ") + lookup.drive + ": is not mapped)";
    case dosfiles::PathLookup::kNotADirectory:
      return " (" + Host(lookup.where) + " is a file)";
    case dosfiles::PathLookup::kCannotLookInto:
      return " (" + Host(lookup.where) + " cannot be searched)";
    case dosfiles::PathLookup::kNoFile:
    case dosfiles::PathLookup::kNoDirectory:
      break;
  }
  return lookup.where.empty() ? "" : " (no directory " + Host(lookup.where) + ")";
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string AreOrIs(const std::vector<std::string>& names, const std::string& what) {
  return Listed(names) + (names.size() == 1 ? " is " : " are ") + what;
}

void PrintStatusLine(std::FILE* out, const char* what, bool present, bool left_behind = false) {
  std::fprintf(out, "%-20s%s\n", what,
               !present      ? "missing"
               : left_behind ? "present, left behind"
                             : "present");
}

// What of the module is in place. Installed means the entry, the call and
// the launcher; not installed, neither the entry nor the call (an uninstall
// without the auto deletion leaves the launcher and the settings file, which
// are named); partly installed, anything between.
Ending Status(std::FILE* out) {
  installer::LoadHostDir();
  const installer::InstallerState& state = installer::Installer();
  const std::string host_dir = state.host_dir.str();
  // As the install's prompt takes an empty directory: there is none to look in.
  if (textutil::StripMarkup(state.host_dir).empty()) {
    std::fprintf(out, "%-20s(none: QUOXCFG.CFG holds an empty directory)\n", "LORD directory");
    return {kExitNoDirectory, {Outcome::kNoDirectory}};
  }
  // The directories come from QUOXCFG.CFG and the host's names: shown as
  // the screen shows them, control characters as glyphs.
  std::fprintf(out, "%-20s%s%s\n", "LORD directory", textutil::VisibleText(host_dir).c_str(),
               WhereItLeads(host_dir).c_str());
  std::fprintf(out, "%-20s%s%s\n", "Module directory",
               textutil::VisibleText(state.program_dir.str()).c_str(),
               WhereItLeads(state.program_dir.str()).c_str());
  const Reported lord_program{Outcome::kLordNotFound, host_dir, installer::kLordProgramName};
  // The files are named in the directory by plain concatenation: where that
  // leads nowhere, none of them is there to look at.
  const dosfiles::PathLookup lookup =
      dosfiles::LookUpDosPath(host_dir + installer::kLordProgramName);
  if (lookup.result != dosfiles::PathLookup::kFound &&
      lookup.result != dosfiles::PathLookup::kNoFile) {
    std::fprintf(out, "LORD.EXE is not in the LORD directory.\n");
    return {kExitLordNotFound, lord_program};
  }
  const installer::Inspection found = installer::InspectInstall();
  const bool none = !found.entry && !found.maintenance_call;
  PrintStatusLine(out, "LORD.EXE", found.lord_program);
  PrintStatusLine(out, "3RDPARTY.DAT", found.module_list);
  PrintStatusLine(out, "3RDPARTY.DAT entry", found.entry);
  PrintStatusLine(out, "QUOX.BAT", found.launcher, none);
  PrintStatusLine(out, "MAINT.BAT call", found.maintenance_call);
  PrintStatusLine(out, "QUOXCFG.CFG", found.settings, none);
  if (!found.lord_program) {
    std::fprintf(out, "LORD.EXE is not in the LORD directory.\n");
    return {kExitLordNotFound, lord_program};
  }
  if (!found.module_list) {
    std::fprintf(out, "3RDPARTY.DAT is not in the LORD directory.\n");
    return {kExitNoModuleList, {Outcome::kNoModuleList, host_dir, installer::kModuleListName}};
  }
  const Reported here{Outcome::kNone, host_dir};
  if (none) {
    std::fprintf(out, "The Zembrel is not installed.\n");
    std::vector<std::string> left;
    if (found.launcher) left.push_back(installer::kLauncherName);
    if (found.settings) left.push_back(installer::kSettingsFileName);
    return {kExitNotInstalled, here, left.empty() ? "" : AreOrIs(left, "left behind")};
  }
  std::vector<std::string> missing;
  if (!found.entry) missing.push_back("the 3RDPARTY.DAT entry");
  if (!found.launcher) missing.push_back(installer::kLauncherName);
  if (!found.maintenance_call) missing.push_back("the MAINT.BAT call");
  if (missing.empty()) {
    std::fprintf(out, "The Zembrel is installed.\n");
    return {kExitDone};
  }
  std::fprintf(out, "The Zembrel is partly installed.\n");
  return {kExitPartlyInstalled, here, AreOrIs(missing, "missing")};
}

// Runs the command; its end, if it ended the program, in *end. The status
// gives its own ending.
std::optional<Ending> RunCommand(Mode mode, std::FILE* transcript,
                                 std::optional<runtime::ProgramEnd>* end) {
  try {
    switch (mode) {
      case Mode::kInstall:
        installer::InstallCommand();
        break;
      case Mode::kUninstall:
        installer::UninstallCommand();
        break;
      default:
        return Status(transcript);
    }
  } catch (const runtime::ProgramEnd& ended) {
    *end = ended;
  }
  return std::nullopt;
}

// The console on a script terminal and the installer as at the start of a
// run, with the command line's answers.
void SetUp(ScriptTerminal* terminal, const Options& options, const String255& program_dir) {
  console::ConsoleInit(terminal);
  console::ConsoleTakeScreen();
  screen::InitScreenServices();
  installer::ResetInstallerState();
  installer::ResetOutcome();
  installer::SetPacing(false);
  installer::SetLordDirectoryAnswer(
      options.lord_dir ? std::optional(String255(std::string_view(*options.lord_dir)))
                       : std::nullopt);
  installer::Installer().program_dir = program_dir;
}

}  // namespace

String255 StartingLordDirectory(const Options& options, const String255& program_dir) {
  ScriptTerminal terminal(stderr, {});
  SetUp(&terminal, options, program_dir);
  installer::LoadHostDir();
  return installer::Installer().host_dir;
}

Ending RunSubcommand(const Options& options, const String255& program_dir, std::FILE* transcript) {
  ScriptTerminal terminal(transcript, {options.announce, options.delete_files});
  SetUp(&terminal, options, program_dir);
  std::optional<runtime::ProgramEnd> end;
  std::optional<Ending> status = RunCommand(options.mode, transcript, &end);
  terminal.Finish();
  if (status) return *status;
  Ending ending{kExitDone, installer::LastReport(), "", terminal.Unanswered()};
  ending.exit_code =
      end && end->exit_code != 0 ? end->exit_code : ExitCodeOf(ending.report.outcome);
  return ending;
}

}  // namespace cli
