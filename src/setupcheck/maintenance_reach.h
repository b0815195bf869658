// Whether DOS runs the lines an install wrote, as the set-up check follows
// MAINT.BAT and the module list: the install's check after its steps. It
// asks the check's model of DOSBox's shell two things: whether a walk of
// MAINT.BAT from the LORD directory reaches our call (and what fails there),
// and where DOS finds our entry's launcher.
#ifndef QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_
#define QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_

#include <string>
#include <vector>

#include "installer/reach.h"
#include "setupcheck/setup_check.h"

namespace setupcheck {

// In the LORD directory `lord_dir` (DOS form, as the install has it): each
// line of ours that DOS would not run. First our call in MAINT.BAT: a line
// before it that starts a batch file without CALL (DOS never comes back from
// it), or our launcher not found where DOS stands when it comes to our
// call; then our entry in 3RDPARTY.DAT, whose launcher is not where LORD
// runs it. Reads only; what the walk cannot follow it leaves alone.
// `settings` are those of the DOSBox configuration the drive map came from.
std::vector<installer::Unreached> FindUnreached(const std::string& lord_dir,
                                                const ShellSettings& settings);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_MAINTENANCE_REACH_H_
