#include "cli/subcommands.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/hints.h"
#include "cli/script_terminal.h"
#include "cli/status.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "dosfiles/program_dir.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "installer/uninstall_command.h"
#include "runtime/program_end.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

using installer::Outcome;
using installer::Reported;
using textutil::String255;

// The exit code of each outcome a command reports.
struct OutcomeExit {
  Outcome outcome;
  int exit_code;
};
constexpr OutcomeExit kOutcomeExits[] = {
    {Outcome::kInstalled, runtime::kExitDone},
    {Outcome::kUninstalled, runtime::kExitDone},
    {Outcome::kAlreadyInstalled, runtime::kExitAlreadyInstalled},
    {Outcome::kNotInstalled, runtime::kExitNotInstalled},
    {Outcome::kLordNotFound, runtime::kExitLordNotFound},
    {Outcome::kNoModuleList, runtime::kExitNoModuleList},
    {Outcome::kBusy, runtime::kExitBusy},
    {Outcome::kLongName, runtime::kExitLongName},
    {Outcome::kNoDirectory, runtime::kExitNoDirectory},
    {Outcome::kNoModuleProgram, runtime::kExitNoModuleProgram},
    {Outcome::kRememberedDirRefused, runtime::kExitLordDirUntrusted},
    {Outcome::kNoDriveMap, runtime::kExitNoDriveMap},
    {Outcome::kUnreached, runtime::kExitUnreached},
};

// The exit code of what a command last reported.
int ExitCodeOf(Outcome outcome) {
  for (const OutcomeExit& row : kOutcomeExits) {
    if (row.outcome == outcome) return row.exit_code;
  }
  return runtime::kExitInternal;
}

// An install with nothing missing changes nothing and says so in one line;
// one whose remembered directory is not used ends before it asks. Either
// ending, or nullopt for an install to run.
std::optional<Ending> EndingBeforeInstall(installer::InstallerState& state, const Options& options,
                                          std::FILE* transcript) {
  installer::LoadHostDir(state);
  if (state.remembered_dir_refused) return Ending{runtime::kExitLordDirUntrusted, state.report};
  if (!installer::NothingIsMissing(state)) return std::nullopt;
  const std::string dir = state.host_dir.str();
  if (!options.quiet) {
    std::fprintf(transcript, "The Zembrel is installed already in %s: nothing was changed.\n",
                 textutil::VisibleNames(dir, dosfiles::LookUpDosPath(dir).host_path).c_str());
  }
  return Ending{runtime::kExitDone};
}

// Runs the command; its end, if it ended the program, in *end. The status
// and an install with nothing to do give their own ending.
std::optional<Ending> RunCommand(installer::InstallerState& state, const Options& options,
                                 std::FILE* transcript, std::optional<runtime::ProgramEnd>* end) {
  try {
    switch (options.mode) {
      case Mode::kInstall:
        if (std::optional<Ending> ending = EndingBeforeInstall(state, options, transcript))
          return ending;
        installer::InstallCommand(state);
        break;
      case Mode::kUninstall:
        installer::UninstallCommand(state);
        break;
      default:
        return RunStatus(state, options, transcript);
    }
  } catch (const runtime::ProgramEnd& ended) {
    *end = ended;
  }
  return std::nullopt;
}

// The console on a script terminal, and the installer's state of a fresh
// run with the command line's answers.
void SetUp(ScriptTerminal* terminal, installer::InstallerState& state, const Options& options,
           const String255& program_dir) {
  console::ConsoleInit(terminal);
  console::ConsoleTakeScreen();
  state.screen_services.InitScreenServices();
  state.settings.paced = false;
  state.settings.only_missing = true;
  state.settings.reach_check = ReachCheckOf(options);
  installer::SetLordDirectoryAnswer(
      state.settings, options.lord_dir
                          ? std::optional(String255(std::string_view(*options.lord_dir)))
                          : std::nullopt);
  state.program_dir = program_dir;
}

}  // namespace

String255 StartingLordDirectory(const Options& options, const String255& program_dir) {
  installer::InstallerState state;
  ScriptTerminal terminal(stderr, {}, &state);
  SetUp(&terminal, state, options, program_dir);
  try {
    installer::LoadHostDir(state);
  } catch (const runtime::ProgramEnd&) {
    // QUOXCFG.CFG could not be read: the command meets that again and says
    // so; until then the directory is the one it would start from.
  }
  return state.host_dir;
}

Ending RunSubcommand(const Options& options, const String255& program_dir, std::FILE* transcript) {
  // A JSON document stands alone on standard output: what the screen would
  // show (a run-time error stop) goes to standard error then.
  // Under -q the screen's lines go nowhere; the end line still says what
  // went wrong.
  installer::InstallerState state;
  ScriptTerminal terminal(options.quiet  ? nullptr
                          : options.json ? stderr
                                         : transcript,
                          {options.announce, options.delete_files}, &state);
  SetUp(&terminal, state, options, program_dir);
  std::optional<runtime::ProgramEnd> end;
  std::optional<Ending> status = RunCommand(state, options, transcript, &end);
  terminal.Finish();
  if (status) return *status;
  Ending ending{runtime::kExitDone, state.report, "", terminal.Unanswered()};
  ending.exit_code = end && end->exit_code != runtime::kExitDone
                         ? end->exit_code
                         : ExitCodeOf(ending.report.outcome);
  if (end) ending.failure = end->failure;
  return ending;
}

std::string EndLineOf(const Options& options, const Ending& ending) {
  // The plain status answers with its exit code: not installed and partly
  // installed are answers, not errors.
  const bool answer = options.mode == Mode::kStatus && !options.all &&
                      (ending.exit_code == runtime::kExitNotInstalled ||
                       ending.exit_code == runtime::kExitPartlyInstalled);
  if (options.quiet && answer) return "";
  Ending told = ending;
  // A host path given for the LORD directory was read as a DOS path.
  if (ending.exit_code == runtime::kExitLordNotFound && options.lord_dir)
    told.hint = HostPathHint(textutil::NameToUtf8(*options.lord_dir));
  return EndLine(told);
}

}  // namespace cli
