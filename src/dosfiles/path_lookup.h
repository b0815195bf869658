// Where a DOS name leads on the host and, when nothing is there, why: for
// messages that say where the program looked, so that an operator can tell a
// missing file from a missing directory or a drive that is not mapped.
#ifndef QUOXCFG_DOSFILES_PATH_LOOKUP_H_
#define QUOXCFG_DOSFILES_PATH_LOOKUP_H_

#include <string>
#include <string_view>

#include "dosfiles/failures.h"

namespace dosfiles {

struct PathLookup {
  enum Result {
    kFound,           // host_path is there
    kNoFile,          // the directory is there, the last name is not
    kNoDirectory,     // `where` does not exist: a directory on the way is missing
    kNotADirectory,   // `where` is a file, with names still below it
    kUnmappedDrive,   // `drive` is mapped to no host directory
    kCannotLookInto,  // `where` cannot be searched: failure says why
  };
  Result result = kFound;
  // Where the whole name leads (names not found as they were given), or ""
  // when it leads nowhere (an unmapped drive).
  std::string host_path;
  // The host path of the step that failed.
  std::string where;
  char drive = 0;  // upper case
  // What DOS says of the name (kCannotLookInto: of the step that failed);
  // empty when found.
  Failure failure;
};

// Looks the name up as an existing file or directory would be; reads the
// disk but changes nothing. Host paths are as ShownHostPath gives them.
PathLookup LookUpDosPath(std::string_view dos_name);

// Why nothing was found where the look-up led, as the operator is told it:
// "there is no directory /srv/dos/c/NOPE", "drive D: is not mapped; map it
// with ..." (or, when a configuration line or a variable left it unmapped,
// that note), host paths shown as the screen shows them; "" when the name
// was found or only its last name is missing.
std::string WhyNothingIsThere(const PathLookup& lookup);

// A host path as the operator knows it: while a dry run works on copies laid
// out below a scratch directory, paths below `prefix` are shown without it.
// An empty prefix shows paths as they are.
void ShowHostPathsWithout(std::string prefix);
std::string ShownHostPath(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_PATH_LOOKUP_H_
