// One line of a DOS batch file as DOSBox 0.74-3's shell reads it: its %
// references replaced, then what kind of command it is and what it names.
// Pure text work; the check decides what the names lead to.
#ifndef QUOXCFG_SETUPCHECK_BATCH_LINE_H_
#define QUOXCFG_SETUPCHECK_BATCH_LINE_H_

#include <optional>
#include <string>
#include <string_view>

namespace setupcheck {

// Marks in an expanded line for what the check cannot know: text a variable
// or an argument stands for, and the argument the set-up gave the batch
// file (the module's "*" or "/M"), whatever it is. The shell's reading
// drops every control character but tab, escape and backspace, so neither
// mark can stand in a line of the file itself.
constexpr char kUnknownMark = '\x01';
constexpr char kArgumentMark = '\x02';

// What the shell knows when it expands a line's % references.
struct Expansion {
  int argument = -1;                // which %N holds the set-up's argument; -1 none
  std::optional<std::string> path;  // the PATH, when known
};

// The line with %0 to %9, %% and %NAME% replaced as the shell replaces them:
// %% by %, a known PATH by its text; the set-up's argument stays as it is
// written between two kArgumentMarks, anything else between two
// kUnknownMarks.
std::string ExpandLine(std::string_view line, const Expansion& expansion);
// The text of an expanded line without its marks, as messages show it.
std::string Unmarked(std::string_view text);

// True when the text holds a mark: what it says is known only when it runs.
bool HoldsMark(std::string_view text);
// True when the text holds the set-up's argument.
bool HoldsArgument(std::string_view text);

enum class BatchKind {
  kNothing,      // blank, a lone @, REM, or a command with no name ("=x")
  kDriveChange,  // D: (or D:\): `word` the letter as typed
  kChangeDir,    // CD or CHDIR: `word` the target ("" or a drive alone: shows it)
  kCall,         // CALL: `rest` the command it runs ("" for none)
  kLoadHigh,     // LH, LOADHIGH: `rest` the command it runs
  kProgram,      // an external command: `word` as typed, `rest` its arguments
  kInternal,     // another command of the shell's own
  kIf,           // IF: see `condition`
  kGoto,         // GOTO: `word` the label ("" when none is given)
  kShift,        // SHIFT: %1 then means what %2 meant
  kSetPath,      // PATH with a value, or SET PATH=: `rest` the new PATH ("" clears it)
};

// The condition of an IF line, and the command it runs.
struct Condition {
  enum Test { kErrorLevel, kExist, kCompare };
  Test test = kCompare;
  bool negated = false;
  std::string left, right;  // kCompare: the two words; kExist: `left` the name
  std::string command;      // "" when there is none: the IF does nothing
  bool unreadable = false;  // the shell says "The syntax of the command is incorrect."
};

struct BatchLine {
  BatchKind kind = BatchKind::kNothing;
  std::string word;
  std::string rest;
  Condition condition;  // kIf
};

// The command of an expanded line: after an @ in the line's first column,
// blanks, and any redirection (<, >, >>) or pipe. The command's name ends at
// a blank, a tab, / or =; a name of the shell's own also at . and \ (CD\LORD,
// CD.., ECHO.).
BatchLine ParseBatchLine(std::string_view line);

// True when the file's line is a label line, which the shell skips: a colon
// in its first column.
bool IsLabelLine(std::string_view raw);
// The label a line gives GOTO as the shell searches for one (a colon after
// blanks, then the name up to a blank or =), or nullopt.
std::optional<std::string> LabelOf(std::string_view raw);
// The label as GOTO compares it: upper-cased a-z.
std::string LabelKey(std::string_view label);

// The line with CALL put before its command ("@call other.bat /M" for
// "@other.bat /M").
std::string WithCall(std::string_view line);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_BATCH_LINE_H_
