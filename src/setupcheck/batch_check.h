// A batch file followed line by line as DOS would run it, for what would
// fail there: a drive change or a CD to something that is not there, a
// program or batch file named that is not there, and a batch file started
// without CALL while lines after it would still have run (DOS never comes
// back from it). Lines it cannot follow (IF, FOR, GOTO, variables) are not
// checked, and what they may change (the current drive and directories)
// counts as unknown afterwards, as does everything after a label, where a
// GOTO may come from anywhere.
#ifndef QUOXCFG_SETUPCHECK_BATCH_CHECK_H_
#define QUOXCFG_SETUPCHECK_BATCH_CHECK_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "setupcheck/dos_place.h"
#include "setupcheck/finding.h"

namespace setupcheck {

// A batch file as a line starts it: where DOS stands then, and what the
// line gives it as its arguments.
struct BatchStart {
  std::string dos_name;  // the batch file, absolute
  std::string host_path;
  dev_t device = 0;  // the file's identity: two names may lead to one file
  ino_t inode = 0;
  Place place;
  std::string by_file;  // the file and line that start it
  uint64_t by_line = 0;
  std::string arguments;  // "" for none
};
using StartSink = std::function<void(BatchStart)>;

// What the check saw of the batch file's use of its arguments.
struct BatchFacts {
  bool read = false;                 // it could be read
  bool uses_first_argument = false;  // a line that is no comment names %1
  bool shifts = false;               // SHIFT: %2 becomes %1
};

// Follows the batch file from `start.place`; each finding goes to `sink`,
// each batch file it starts to `started` (when given).
BatchFacts CheckBatchFile(const BatchStart& start, const FindingSink& sink,
                          const StartSink& started);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_BATCH_CHECK_H_
