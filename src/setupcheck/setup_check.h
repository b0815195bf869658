// The check of LORD's whole module set-up as DOS will meet it: the module
// list 3RDPARTY.DAT as LORD reads it, the maintenance batch file MAINT.BAT,
// and every batch file they start, to any depth, as DOSBox 0.74-3's shell
// runs them, each from where DOS stands when it starts it. Reads only:
// plain read-only opens, no lock.
#ifndef QUOXCFG_SETUPCHECK_SETUP_CHECK_H_
#define QUOXCFG_SETUPCHECK_SETUP_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setupcheck/finding.h"

namespace setupcheck {

// What the check knows of the DOS that runs LORD.
struct ShellSettings {
  // The drive map comes from DOSBox's configuration: its [autoexec] lines
  // are what DOSBox ran before LORD. Without one the check takes DOSBox as
  // it starts, with nothing run before LORD.
  bool dosbox_configuration = false;
  std::vector<std::string> autoexec;  // those lines, in order
};

struct CheckCounts {
  uint64_t findings = 0;
  uint64_t notes = 0;
};

// Checks the set-up in `lord_dir`, the LORD directory in DOS form as the
// status names its files (plain concatenation). Each finding and note goes
// to `sink` in file and line order: the module list's, MAINT.BAT's, then
// each other batch file's in the order the check first met it.
CheckCounts CheckSetUp(const std::string& lord_dir, const ShellSettings& settings,
                       const FindingSink& sink);

// The PATH LORD's batch files start with: DOSBox's Z:\ as the [autoexec]
// lines change it; nullopt when it is not known (a line sets it from a
// variable).
std::optional<std::string> StartingPath(const ShellSettings& settings);

// Whether DOS, running MAINT.BAT of `lord_dir` from the LORD directory,
// reaches its line `line`; if not, the last line before it at which DOS
// leaves the file on every way there (a batch file started without CALL, a
// GOTO past it, a GOTO to no label), and what that line does.
struct Reach {
  bool reached = false;
  uint64_t blocker = 0;  // 0 when none is known (the file is shorter, or unreadable)
  std::string why;
  // Where it is reached: what fails at the line itself (its program not
  // found where DOS stands then, say); a batch file it starts without CALL
  // runs, and is no failure of the line's own.
  std::optional<Finding> failure;
};
Reach MaintenanceReach(const std::string& lord_dir, const ShellSettings& settings, uint64_t line);

// The LORD directory as DOS stands in it when LORD runs: an absolute DOS
// directory ("C:\LORD"), or "" when it lies on no drive.
std::string LordPlaceOf(const std::string& lord_dir);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_SETUP_CHECK_H_
