// The status subcommand: which parts of the module are in place in the
// LORD directory, printed as lines or as one JSON document; with --all,
// every finding of the set-up check of LORD's modules too (setupcheck/).
// Changes nothing.
#ifndef QUOXCFG_CLI_STATUS_H_
#define QUOXCFG_CLI_STATUS_H_

#include <cstdio>

#include "cli/end_line.h"
#include "cli/options.h"
#include "installer/installer.h"
#include "installer/reach.h"
#include "setupcheck/setup_check.h"

namespace cli {

// Runs the status with `state` set up for the command line (the LORD
// directory given or kept, the program's directory), writing to `out`.
// Returns how it ended: installed 0, not installed 11, partly installed 17,
// and with --all 0 when nothing was found, else runtime::kExitFindings; LORD.EXE or
// 3RDPARTY.DAT not there, or no directory, as for every subcommand.
Ending RunStatus(installer::InstallerState& state, const Options& options, std::FILE* out);

// What DOS runs LORD's batch files under: DOSBox's shell with the [autoexec]
// lines of the configuration the drive map came from, when one did.
setupcheck::ShellSettings ShellOf(const Options& options);

// The check an install runs after its steps, under that shell.
installer::ReachCheck ReachCheckOf(const Options& options);

}  // namespace cli

#endif  // QUOXCFG_CLI_STATUS_H_
