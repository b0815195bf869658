// LORD's module list, 3RDPARTY.DAT, read as LORD reads it: lines that
// begin with ";" where an entry would begin are comments; every other line
// there starts an entry, the launcher LORD runs (in the LORD directory),
// and the line right after it is the entry's text. What is checked: each
// launcher is there as DOS sees the files, reachable by 8.3 names and
// listed once; the last entry has its text; every line ends in CR LF; no
// text hides after a Ctrl-Z, where LORD stops reading.
#ifndef QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_
#define QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_

#include <string>

#include "setupcheck/batch_check.h"
#include "setupcheck/dos_place.h"
#include "setupcheck/finding.h"

namespace setupcheck {

// Reads the module list `list` (its DOS name) with LORD running in `lord`;
// gives every finding to `sink` and every batch launcher of an entry, once,
// to `started`. Memory grows with the launchers listed, not with the
// entries that list them again.
void CheckModuleList(const std::string& list, const Place& lord, const FindingSink& sink,
                     const StartSink& started);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_
