// The subcommands: the menu's commands run for a script, and the status.
#ifndef QUOXCFG_CLI_SUBCOMMANDS_H_
#define QUOXCFG_CLI_SUBCOMMANDS_H_

#include <cstdio>
#include <string>

#include "cli/end_line.h"
#include "cli/options.h"
#include "textutil/string255.h"

namespace cli {

// Runs the subcommand of `options` on the drive map set up already, with
// `program_dir` as the program's directory: the command's lines go to
// `transcript`. Returns how it ended, for the exit code and the line on
// standard error (EndLine), which the caller writes.
Ending RunSubcommand(const Options& options, const textutil::String255& program_dir,
                     std::FILE* transcript);

// The line on standard error for how the subcommand ended (EndLine), or ""
// when there is none: also under -q for a status answered by its exit code.
std::string EndLineOf(const Options& options, const Ending& ending);

// The LORD directory the subcommand starts from: the one given, or the one
// LoadHostDir gives.
textutil::String255 StartingLordDirectory(const Options& options,
                                          const textutil::String255& program_dir);

}  // namespace cli

#endif  // QUOXCFG_CLI_SUBCOMMANDS_H_
