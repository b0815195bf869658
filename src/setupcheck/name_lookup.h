// What a DOS name leads to through the drive map, for the check: a file, a
// directory, or nothing and why, looked at beneath the directories held
// open on its way (dosfiles), changing nothing; and where DOS finds a
// program typed on a command line.
#ifndef QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_
#define QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "setupcheck/dos_place.h"

namespace setupcheck {

struct Looked {
  enum What { kFile, kDirectory, kOther, kNothing };
  What what = kNothing;
  std::string host_path;  // where the name leads, "" when nowhere (an unmapped drive)
  // Why nothing usable is there ("there is no directory /srv/dos/c/IGM"),
  // visible text; for kOther what is there instead.
  std::string why;
  dev_t device = 0;  // of a file or directory found
  ino_t inode = 0;
};

// Looks at an absolute DOS name (links followed, as DOSBox follows them).
Looked LookAtName(std::string_view absolute);

// While one lives, LookAtName keeps each directory it looks in open, with
// the names it held when first listed: a module list of many launchers in
// one directory costs one walk to it and one listing, not one per name.
// What the check says is then as of that listing.
class ScopedNameCache {
 public:
  ScopedNameCache();
  ~ScopedNameCache();
  ScopedNameCache(const ScopedNameCache&) = delete;
  ScopedNameCache& operator=(const ScopedNameCache&) = delete;
};

// The first name on the way of `dos_name` (the drive left out) that is no
// DOS 8.3 name, and why, or false when there is none or the DOS in use
// knows long names (QUOXCFG_LONG_NAMES=1).
bool FindLongName(std::string_view dos_name, std::string* name, std::string* why);

struct Program {
  enum Result {
    kFound,
    kMissing,   // not there: `looked` says why
    kLongName,  // a name on its way is no 8.3 name: `why` says which
    kUnknown,   // the check cannot tell (a name DOS would also look for on its PATH,
                // a directory not known, a variable)
  };
  Result result = kUnknown;
  std::string dos_name;  // the absolute name found, or the one looked for
  Looked looked;
  bool batch = false;  // a .BAT file: DOS runs its lines
  std::string why;
};

// Where DOS finds the program `word` typed at `place`: a name with the
// extension .COM, .EXE or .BAT is that file; one without an extension is
// NAME.COM, NAME.EXE or NAME.BAT, the first that is there. A bare name
// without an extension that is none of those may be a command of the
// interpreter or lie on DOS's PATH, which the check cannot see: kUnknown,
// unless `bare_names_here`. Other extensions are no programs: kUnknown.
Program FindProgram(const Place& place, std::string_view word, bool bare_names_here);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_
