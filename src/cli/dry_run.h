// The dry run: the command runs on copies of the files it may touch, laid
// out under a scratch directory exactly as on the host (drives, names,
// links, permission bits, owners where the user may set them), and what it
// did to them is printed as unified diffs headed by DOS names. The host's
// files are only read.
#ifndef QUOXCFG_CLI_DRY_RUN_H_
#define QUOXCFG_CLI_DRY_RUN_H_

#include "cli/options.h"
#include "textutil/string255.h"

namespace cli {

// Runs the subcommand of `options` as a dry run; the diffs go to standard
// output, the command's lines and its end line to standard error, and last
// a line saying that this was a dry run. Returns the command's exit code, or
// runtime::kExitCannotStart when the copies cannot be made.
int RunDryRun(const Options& options, const textutil::String255& program_dir);

}  // namespace cli

#endif  // QUOXCFG_CLI_DRY_RUN_H_
