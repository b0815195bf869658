// One line of a DOS batch file as the command interpreter reads it: what
// kind of command it is and what it names. Pure text work; the check decides
// what the names lead to.
#ifndef QUOXCFG_SETUPCHECK_BATCH_LINE_H_
#define QUOXCFG_SETUPCHECK_BATCH_LINE_H_

#include <string>
#include <string_view>

namespace setupcheck {

enum class BatchKind {
  kNothing,      // blank, REM, a "::" comment, a lone @
  kLabel,        // :NAME
  kDriveChange,  // D:
  kChangeDir,    // CD or CHDIR; `word` the target ("" to show the directory)
  kCall,         // CALL: `word` the batch file or program, `rest` its arguments
  kProgram,      // an external command: `word` as typed, `rest` its arguments
  kInternal,     // a command of the interpreter's own that changes no directory
  kCondition,    // IF or FOR: `rest` the command it may run ("" when unreadable)
  kGoto,         // GOTO: `word` the label
  kShift,        // SHIFT: %1 then means what %2 meant
};

struct BatchLine {
  BatchKind kind = BatchKind::kNothing;
  std::string word;
  std::string rest;
};

// The line's command, after blanks and an optional @ (a lone @ is nothing).
// Words end where the interpreter ends them: at a blank, a switch (/), a
// separator (, ; = +), a redirection or a pipe; an internal command's name
// also at \ and . (CD\LORD, CD.., ECHO.).
BatchLine ParseBatchLine(std::string_view line);

// True when the line's text refers to the batch file's first argument (%1;
// %%1 is a FOR variable, not the argument).
bool UsesFirstArgument(std::string_view line);

// True when the text names an environment variable or an argument (%...):
// what it stands for is known only when the batch file runs.
bool HoldsVariable(std::string_view text);

// The line with CALL put before its command ("@call other.bat /M" for
// "@other.bat /M").
std::string WithCall(std::string_view line);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_BATCH_LINE_H_
