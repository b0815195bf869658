// The command line: the interactive program without arguments, or a
// subcommand that runs one of the menu's commands for a script.
#ifndef QUOXCFG_CLI_OPTIONS_H_
#define QUOXCFG_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "runtime/exit_codes.h"

namespace cli {

enum class Mode { kInteractive, kInstall, kUninstall, kStatus, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kInteractive;
  // The LORD directory as typed at the prompt, in code page 437.
  std::optional<std::string> lord_dir;
  // The answer to the announcement question; none: as Enter answers it.
  std::optional<bool> announce;
  bool delete_files = false;
  bool dry_run = false;
  // status: every finding about LORD's module set-up, not only the module's.
  bool all = false;
  // status: one JSON document on standard output instead of the lines.
  bool json = false;
  // Nothing on standard output or error when the command did what was
  // asked; errors, refusals and findings still go to standard error.
  bool quiet = false;
  // From the options, or else from the environment; "" for none.
  std::string dosbox_conf;
  std::string module_dir;
  // Set at start from the DOSBox configuration the drive map came from, when
  // one did (named or DOSBox's own default): its [autoexec] lines, which set
  // the shell's PATH for the set-up check.
  std::optional<std::vector<std::string>> dosbox_autoexec;
};

// The options, or a one-line message in *error for a usage error.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& arguments,
                                        std::string* error);

// The environment's settings for what the options did not give.
void TakeDefaultsFromEnvironment(Options* options);

// The usage lines, and the whole help text (usage, options, exit codes).
std::string UsageText();
std::string HelpText();
std::string VersionText();

}  // namespace cli

#endif  // QUOXCFG_CLI_OPTIONS_H_
