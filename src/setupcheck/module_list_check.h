// LORD's module list, 3RDPARTY.DAT, read as LORD reads it: lines that
// begin with ";" where an entry would begin are comments; every other line
// there starts an entry, the launcher LORD runs (in the LORD directory),
// and the line right after it is the entry's text. What is checked: each
// launcher is there as DOS finds a program (dosbox_names.h, program
// search.h), reachable by 8.3 names and listed once; the last entry has its
// text; every line ends in CR LF; no text hides after a Ctrl-Z, where LORD
// stops reading. Each batch launcher is followed (batch_check.h).
#ifndef QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_
#define QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_

#include <string>

#include "setupcheck/batch_check.h"
#include "setupcheck/shell_state.h"

namespace setupcheck {

// Reads the module list `list` (its DOS name) with LORD running in `lord`,
// its findings in line order. Memory grows with the launchers listed, not
// with the entries that list them again, nor with the length of a line.
void CheckModuleList(Shell& shell, const std::string& list, const ShellState& lord);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_MODULE_LIST_CHECK_H_
