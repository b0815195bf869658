// Where DOSBox's shell finds the program a command names: a name with a
// drive only there; any other in the current directory and then in each
// directory of the PATH, in order. A name with the extension .COM, .EXE or
// .BAT is that file; one without is NAME.COM, NAME.EXE or NAME.BAT, the
// first there is in each directory; any other extension never runs.
#ifndef QUOXCFG_SETUPCHECK_PROGRAM_SEARCH_H_
#define QUOXCFG_SETUPCHECK_PROGRAM_SEARCH_H_

#include <string>
#include <string_view>

#include "setupcheck/name_lookup.h"
#include "setupcheck/shell_state.h"

namespace setupcheck {

struct Program {
  enum Result {
    kFound,
    kMissing,     // not there: `why`
    kLongName,    // a name on its way is a long host name DOS cannot type: `why`
    kNoProgram,   // an extension DOS does not run: `why`
    kCannotTell,  // a variable, a directory or a PATH the check does not know: `why`
  };
  Result result = kCannotTell;
  // The absolute name found, as DOS reaches it; else the one looked for
  // first (in the current directory, or where the drive says).
  std::string dos_name;
  Looked looked;
  std::string why;  // visible text
  // kMissing of a name DOS looked for on the PATH too: ", nor on the PATH
  // (Z:\;C:\BIN)", to follow what is said of the first place.
  std::string on_path;
  bool batch = false;  // a .BAT file: the shell runs its lines
};

// The name of a command of the shell's own that DOSBox's shell lacks (FOR,
// DATE, ...): it takes the word for a program's. nullptr for other words.
const char* MissingCommandOf(std::string_view word);

// Finds the program `word` typed where `state` stands.
Program FindProgram(DosView& view, const ShellState& state, std::string_view word);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_PROGRAM_SEARCH_H_
