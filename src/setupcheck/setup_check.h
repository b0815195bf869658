// The check of LORD's whole module set-up as DOS will meet it: the module
// list 3RDPARTY.DAT, the maintenance batch file MAINT.BAT, and every batch
// launcher they start, each followed from where DOS stands when it starts
// it. Reads only: plain read-only opens, no lock.
#ifndef QUOXCFG_SETUPCHECK_SETUP_CHECK_H_
#define QUOXCFG_SETUPCHECK_SETUP_CHECK_H_

#include <string>

#include "setupcheck/finding.h"

namespace setupcheck {

// Checks the set-up in `lord_dir`, the LORD directory in DOS form as the
// status names its files (plain concatenation); each finding goes to
// `sink`: the module list's, MAINT.BAT's (when it is there), then each
// launcher's. Returns how many there were.
uint64_t CheckSetUp(const std::string& lord_dir, const FindingSink& sink);

// The LORD directory as DOS stands in it when LORD runs: an absolute DOS
// directory ("C:\LORD"), or "" when it lies on no drive.
std::string LordPlaceOf(const std::string& lord_dir);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_SETUP_CHECK_H_
