// Whether DOS runs the lines an install wrote, as the set-up check follows
// MAINT.BAT and the module list: the install's check after its steps. It
// stands apart from the walk it is built on, and uses it through as little
// as it can: a walk of one batch file from the LORD directory (its
// batch-without-call and not-found findings, and the line with CALL), and a
// look where DOS finds one program.
#ifndef QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_
#define QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_

#include <string>
#include <vector>

#include "installer/reach.h"

namespace setupcheck {

// In the LORD directory `lord_dir` (DOS form, as the install has it): each
// line of ours that DOS would not run. First our call in MAINT.BAT: a line
// before it that starts a batch file without CALL (DOS never comes back from
// it), or our launcher not found where DOS stands when it comes to our
// call; then our entry in 3RDPARTY.DAT, whose launcher is not where LORD
// runs it. Reads only; what the walk cannot follow it leaves alone.
std::vector<installer::Unreached> FindUnreached(const std::string& lord_dir);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_
