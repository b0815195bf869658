// Which parts of The Zembrel are in place, as the installer's inspection of
// its files finds them (installer::InspectForStatus): installed means the entry, the call
// and the launcher; not installed, neither the entry nor the call (the
// launcher and the settings file an uninstall without the auto deletion
// keeps are left behind); partly installed, anything between. The plain
// status shows it; the set-up check gives it as findings.
#ifndef QUOXCFG_SETUPCHECK_ZEMBREL_STATUS_H_
#define QUOXCFG_SETUPCHECK_ZEMBREL_STATUS_H_

#include <string>
#include <vector>

#include "installer/install_command.h"
#include "setupcheck/finding.h"

namespace setupcheck {

enum class Part { kEntry, kLauncher, kCall, kSettings };

struct ZembrelStatus {
  enum State { kInstalled, kNotInstalled, kPartlyInstalled };
  State state = kNotInstalled;
  std::vector<Part> missing;      // partly installed: what is not there
  std::vector<Part> left_behind;  // not installed: what is there still
};

ZembrelStatus ZembrelStatusOf(const installer::Inspection& found);

// The installer's inspection (InspectForStatus) done for the set-up check,
// which must cost little on any file: only each line's beginning is read,
// as the check's own reading keeps it (dosfiles' line reader), so a longer
// line is not read whole. `complete` is false when 3RDPARTY.DAT
// or MAINT.BAT is there but cannot be read: the check says so instead.
struct CheckedInspection {
  installer::Inspection found;
  bool complete = true;
};
CheckedInspection InspectForCheck(const std::string& lord_dir, const std::string& program_dir);

// "the 3RDPARTY.DAT entry", "QUOX.BAT", "the MAINT.BAT call", "QUOXCFG.CFG".
std::string PartName(Part part);
// "installed", "not installed", "partly installed".
std::string StateName(ZembrelStatus::State state);

// The status as findings, naming each part's file in the LORD directory
// `lord_dir` or the module directory `program_dir` (DOS forms): none when
// installed.
std::vector<Finding> ZembrelFindings(const ZembrelStatus& status, const std::string& lord_dir,
                                     const std::string& program_dir);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_ZEMBREL_STATUS_H_
