// A batch file followed as DOSBox 0.74-3's shell runs it, from where DOS
// stands when it starts, for what would fail there: a drive change or a CD
// to something that is not there, a program or batch file named that is not
// there, a batch file started without CALL while lines after it would still
// have run, a GOTO to no label. Every batch file it starts is followed too
// (by the Shell around it, which follows each once per starting state), and
// the drive, directories and PATH it leaves behind carry on to the next
// line. A GOTO goes to its label; an IF counts for both of its outcomes
// unless the check can tell which one the shell takes (EXIST of a name it
// can look at, two words it knows). Lines that join at a label take what
// every way to them has in common. Where the check cannot tell, it says so
// in a note.
#ifndef QUOXCFG_SETUPCHECK_BATCH_CHECK_H_
#define QUOXCFG_SETUPCHECK_BATCH_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>

#include "setupcheck/finding.h"
#include "setupcheck/name_lookup.h"
#include "setupcheck/program_search.h"
#include "setupcheck/shell_state.h"

namespace setupcheck {

// The line that starts a batch file, for messages.
struct Origin {
  std::string file;  // its DOS name; "" for LORD itself
  std::string file_host;
  uint64_t line = 0;
  std::string arguments;  // as the line gives them
};

// How a batch file is run.
struct RunMode {
  // In a shell started by COMMAND /C: DOSBox 0.74-3 ends that shell as soon
  // as a batch file CALLed in it returns.
  bool command_c = false;
  // Its lines give the batch files they start the set-up's argument (the
  // "/M" of MAINT.BAT's lines), unless they pass on one of their own.
  bool gives_argument = false;
};

// What following one batch file (WalkBatchFile) asks of the check around it.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual DosView& view() = 0;
  // A finding or a note about a line of a batch file.
  virtual void Report(Finding finding) = 0;
  // Runs the batch file `batch` from `at` as a line of `by` starts it;
  // what DOS stands in when it ends, or nullopt when it never comes back.
  virtual std::optional<ShellState> Run(const Program& batch, const ShellState& at, RunMode mode,
                                        const Origin& by) = 0;
};

// What following a batch file found out about the file as a whole.
struct WalkFacts {
  bool read = false;               // it could be read
  bool passes_argument = false;    // a line that runs gives the set-up's argument to a program
  bool argument_unknown = false;   // a line that runs may give it (through a name not known)
  std::optional<ShellState> exit;  // where DOS stands when it ends; nullopt: it never does
};

// A line to watch for: whether DOS reaches it, and if not, which line keeps
// it from there.
// The why of a Watch whose blocker starts a batch file without CALL.
inline constexpr char kStartedWithoutCall[] = "a batch file started without CALL";

struct Watch {
  uint64_t line = 0;
  bool reached = false;
  uint64_t blocker = 0;  // the last line before it at which DOS leaves the file
  std::string why;       // what that line does
};

// Follows the batch file `file` (found by the DOS view) from `entry`.
WalkFacts WalkBatchFile(Shell& shell, const Looked& file, const ShellState& entry, RunMode mode,
                        Watch* watch = nullptr);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_BATCH_CHECK_H_
