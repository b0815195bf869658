#include "cli/program.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/dry_run.h"
#include "cli/end_line.h"
#include "cli/hints.h"
#include "cli/options.h"
#include "cli/status.h"
#include "cli/subcommands.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "console/tty_terminal.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/dosbox_conf.h"
#include "dosfiles/program_dir.h"
#include "installer/installer.h"
#include "installer/menu.h"
#include "runtime/program_end.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

// What the exception being handled says of itself.
std::string InternalFailureText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

// After a run-time error stop: which file, where on the host, and why.
void TellFailure(const runtime::Failure& failure) {
  const std::string line = FailureLine(failure);
  if (!line.empty()) std::fprintf(stderr, "quoxcfg: %s\n", line.c_str());
}

// The letters as a configuration leaves them.
dosfiles::DriveRoots RootsOf(const dosfiles::DosboxDrives& drives) {
  dosfiles::DriveRoots roots;
  for (int letter = 0; letter < 26; ++letter) {
    const dosfiles::DosboxDrive& drive = drives.drives[letter];
    roots[letter] = {drive.mounted ? drive.host_dir : "", drive.unmapped_note};
  }
  return roots;
}

// The configuration the operator named, else, when no drive variable says
// where a drive is either, the one DOSBox itself reads when started without
// -conf. False (having said why) when a named one cannot be read.
bool ReadConfiguration(Options* options, std::optional<dosfiles::DriveRoots>* roots,
                       std::vector<std::string>* notes) {
  dosfiles::DosboxDrives drives;
  if (!options->dosbox_conf.empty()) {
    std::string error;
    if (!dosfiles::ReadDosboxConf(options->dosbox_conf, &drives, &error)) {
      std::fprintf(stderr, "quoxcfg: %s\n", error.c_str());
      return false;
    }
  } else if (dosfiles::AnyDriveVariable()) {
    return true;
  } else if (std::string path; dosfiles::ReadDefaultDosboxConf(&drives, &path, notes)) {
    notes->push_back("the drive map is that of " + textutil::VisibleHostText(path) +
                     ", the configuration DOSBox reads when started without -conf here "
                     "(--dosbox-conf FILE names another)");
  } else {
    return true;
  }
  // Why a letter is not mapped is no news where a variable maps it.
  for (const std::string& note : drives.notes) {
    bool overridden = false;
    for (int letter = 0; letter < 26; ++letter) {
      overridden |= note == drives.drives[letter].unmapped_note &&
                    dosfiles::DriveVariableIsSet(static_cast<char>('A' + letter));
    }
    if (!overridden) notes->push_back(note);
  }
  *roots = RootsOf(drives);
  options->dosbox_autoexec = std::move(drives.autoexec);
  return true;
}

// The drive map: DOSBox's configuration, the variables on top; no drive at
// all without either. False (having said why) when a configuration named
// cannot be read. Its notes are left out when the operator asked for quiet.
bool SetUpDrives(Options* options) {
  std::optional<dosfiles::DriveRoots> roots;
  std::vector<std::string> notes;
  if (!ReadConfiguration(options, &roots, &notes)) return false;
  for (std::string& note : dosfiles::InitDriveMap(roots ? &*roots : nullptr))
    notes.push_back(std::move(note));
  if (dosfiles::NoDriveIsMapped()) {
    notes.push_back(
        "no DOS drive is mapped, so no DOS name leads anywhere and an install or uninstall is "
        "refused; name DOSBox's configuration with --dosbox-conf FILE, or map a drive with "
        "QUOXCFG_DRIVE_<letter>=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)");
  }
  for (const std::string& note : notes) {
    if (!options->quiet) std::fprintf(stderr, "quoxcfg: %s\n", note.c_str());
  }
  return true;
}

int RunInteractive(const Options& options) {
  std::string problem;
  if (!console::CheckTerminalUsable(&problem)) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return runtime::kExitCannotStart;
  }
  console::TtyTerminal terminal;
  if (!terminal.Start(&problem)) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return runtime::kExitCannotStart;
  }
  console::ConsoleInit(&terminal);
  installer::InstallerState state;
  state.settings.reach_check = ReachCheckOf(options);
  try {
    state.screen_services.InitScreenServices();
    installer::RunInstaller(state);
  } catch (const runtime::ProgramEnd& end) {
    terminal.Shutdown(end.style, console::ConsoleView());
    TellFailure(end.failure);
    return end.exit_code;
  } catch (...) {
    // RunInstaller never returns: the program ends only through ProgramEnd,
    // or here.
    terminal.Shutdown(runtime::EndStyle::kRestoreCaller, console::ConsoleView());
    std::fprintf(stderr, "quoxcfg: internal error: %s\n", InternalFailureText().c_str());
    return runtime::kExitInternal;
  }
}

// A Ctrl-C in a script stops the command as the menu's Ctrl-Break does: at
// its next write, between file steps. A reader gone away (a closed pipe)
// costs the lines, never the command.
void HandleSignalsForScript() {
  std::signal(SIGINT, [](int) { console::ConsoleRequestBreak(); });
  std::signal(SIGPIPE, SIG_IGN);
}

// A failure of the program's own on the way ends in Main, as an internal
// error.
int RunScripted(const Options& options) {
  HandleSignalsForScript();
  const textutil::String255 program_dir = dosfiles::ProgramDirectory();
  if (options.dry_run) return RunDryRun(options, program_dir);
  const Ending ending = RunSubcommand(options, program_dir, stdout);
  if (const std::string line = EndLineOf(options, ending); !line.empty())
    std::fprintf(stderr, "quoxcfg: %s\n", line.c_str());
  return ending.exit_code;
}

int Start(int argc, char** argv) {
  // The operator's character set (for the screen's glyphs) and the
  // language of the system's error texts; numbers, times and sorting stay
  // those of C, and loading the other categories cost a tenth of start-up
  // where the locales are not in one archive.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  std::string error;
  std::optional<Options> options =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "quoxcfg: %s\n%sTry 'quoxcfg --help' for more.\n", error.c_str(),
                 UsageText().c_str());
    return runtime::kExitUsage;
  }
  if (options->mode == Mode::kHelp || options->mode == Mode::kVersion) {
    std::fputs((options->mode == Mode::kHelp ? HelpText() : VersionText()).c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? runtime::kExitDone
                                                            : runtime::kExitCannotStart;
  }
  TakeDefaultsFromEnvironment(&*options);
  if (!SetUpDrives(&*options)) return runtime::kExitCannotStart;
  if (std::string problem; !ModuleDirectoryOnTheHost(&options->module_dir, &problem)) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return runtime::kExitCannotStart;
  }
  dosfiles::SetModuleDirectory(options->module_dir);
  // Without any drive the commands are refused where they would change
  // something; the status says what it finds of the module directory.
  const bool module_dir_needed = options->mode != Mode::kStatus && !dosfiles::NoDriveIsMapped();
  if (std::string problem = dosfiles::ProgramDirectoryProblem();
      module_dir_needed && !problem.empty()) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return runtime::kExitCannotStart;
  }
  return options->mode == Mode::kInteractive ? RunInteractive(*options) : RunScripted(*options);
}

}  // namespace

// A failure of the program's own (memory exhausted reading a configuration,
// say, or in a scripted command) is an internal error, never a signal.
int Main(int argc, char** argv) {
  try {
    return Start(argc, argv);
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "quoxcfg: internal error: %s\n", InternalFailureText().c_str());
    return runtime::kExitInternal;
  }
}

}  // namespace cli
