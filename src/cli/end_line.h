// The one line on standard error that says how a subcommand ended when it
// did not end done: what, where it looked (the DOS name and the host path),
// why nothing was there, and what to do, so that a script's log shows it
// without the lines on standard output.
#ifndef QUOXCFG_CLI_END_LINE_H_
#define QUOXCFG_CLI_END_LINE_H_

#include <string>

#include "installer/outcome.h"
#include "runtime/failure.h"

namespace cli {

// How a subcommand ended, with the facts its line names.
struct Ending {
  int exit_code = 0;
  installer::Reported report;  // what the command (or the status) reported last
  // The status: the parts that are missing, or left behind (a phrase).
  std::string parts;
  // Why a question was not answered when it is no outcome of a command.
  std::string unanswered;
  // For a LORD.EXE not found: what to do, in place of the generic advice.
  std::string hint;
  // What a run-time error stop stopped for; empty for any other end.
  runtime::Failure failure;
};

// The line without the program's name and without a line end; "" for an
// ending that is done.
std::string EndLine(const Ending& ending);

// After a run-time error stop for `failure`: which file, where on the host
// and why ("cannot write C:\LORD\QUOX.BAT (/srv/dos/c/LORD/QUOX.BAT):
// Permission denied"); "" when the failure names no file.
std::string FailureLine(const runtime::Failure& failure);

}  // namespace cli

#endif  // QUOXCFG_CLI_END_LINE_H_
