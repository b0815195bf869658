#include "cli/subcommands.h"

#include <string>

#include "cli/script_terminal.h"
#include "console/console.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/program_dir.h"
#include "installer/installer.h"
#include "installer/outcome.h"
#include "runtime/pending_error.h"
#include "runtime/program_end.h"
#include "screen/screen_services.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

using installer::Outcome;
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
    case Outcome::kNone:
      break;
  }
  return kExitInternal;
}

void PrintStatusLine(std::FILE* out, const char* what, bool present, const std::string& more = "") {
  std::fprintf(out, "%-20s%s%s\n", what, present ? "present" : "missing", more.c_str());
}

std::string HostPathOf(const std::string& dos_name) {
  std::string path;
  if (dosfiles::ResolveDosPath(dos_name.empty() ? "." : dos_name, dosfiles::PathUse::kExisting,
                               &path) != 0)
    return "";
  return " (" + path + ")";
}

// What of the module is in place; the exit code says whether all of it is.
int Status(std::FILE* out) {
  installer::LoadHostDir();
  const installer::InstallerState& state = installer::Installer();
  const std::string host_dir = state.host_dir.str();
  // As the install's prompt takes an empty directory: there is none to look in.
  if (textutil::StripMarkup(state.host_dir).empty()) {
    std::fprintf(out, "%-20s(none: QUOXCFG.CFG holds an empty directory)\n", "LORD directory");
    return kExitNoDirectory;
  }
  const installer::Inspection found = installer::InspectInstall();
  std::fprintf(out, "%-20s%s%s\n", "LORD directory", host_dir.c_str(),
               HostPathOf(host_dir).c_str());
  std::fprintf(out, "%-20s%s%s\n", "Module directory", state.program_dir.str().c_str(),
               HostPathOf(state.program_dir.str()).c_str());
  PrintStatusLine(out, "LORD.EXE", found.lord_program);
  PrintStatusLine(out, "3RDPARTY.DAT", found.module_list);
  PrintStatusLine(out, "3RDPARTY.DAT entry", found.entry);
  PrintStatusLine(out, "QUOX.BAT", found.launcher);
  PrintStatusLine(out, "MAINT.BAT call", found.maintenance_call);
  PrintStatusLine(out, "QUOXCFG.CFG", found.settings);
  const int parts = found.entry + found.launcher + found.maintenance_call;
  const char* verdict = parts == 3   ? "The Zembrel is installed."
                        : parts == 0 ? "The Zembrel is not installed."
                                     : "The Zembrel is partly installed.";
  if (!found.lord_program)
    verdict = "LORD.EXE is not in the LORD directory.";
  else if (!found.module_list)
    verdict = "3RDPARTY.DAT is not in the LORD directory.";
  std::fprintf(out, "%s\n", verdict);
  if (!found.lord_program) return kExitLordNotFound;
  if (!found.module_list) return kExitNoModuleList;
  return parts == 3 ? kExitDone : parts == 0 ? kExitNotInstalled : kExitPartlyInstalled;
}

// Runs the command; its end, if it ended the program, in *end.
int RunCommand(Mode mode, std::FILE* transcript, std::optional<runtime::ProgramEnd>* end) {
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
  return -1;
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

int RunSubcommand(const Options& options, const String255& program_dir, std::FILE* transcript) {
  ScriptTerminal terminal(transcript, {options.announce, options.delete_files});
  SetUp(&terminal, options, program_dir);
  std::optional<runtime::ProgramEnd> end;
  int code = RunCommand(options.mode, transcript, &end);
  terminal.Finish();
  if (code >= 0) return code;
  if (!terminal.Unanswered().empty()) {
    std::fprintf(stderr, "quoxcfg: %s; the question is not answered from a script\n",
                 terminal.Unanswered().c_str());
  }
  if (end && end->exit_code != 0) return end->exit_code;
  return ExitCodeOf(installer::LastOutcome());
}

}  // namespace cli
