// Hints for the mistakes operators make on the command line with the
// directories they give: a shell that took the backslashes of an unquoted
// DOS path, a host path given where a DOS path is wanted, a DOS path given
// for the module directory.
#ifndef QUOXCFG_CLI_HINTS_H_
#define QUOXCFG_CLI_HINTS_H_

#include <string>

namespace cli {

// When `value` of `option` holds another option (" --"), the message of the
// usage error: an unquoted C:\LORD\ --no-announce reaches the program as one
// word, "C:LORD --no-announce", the shell having taken the backslashes (and
// with the last one the blank). Otherwise "".
std::string OptionInValue(const std::string& option, const std::string& value);

// Whether `path` names a directory of the host (links followed).
bool NamesHostDirectory(const std::string& path);

// A DOS directory with every run of separators cut to one: DOS reads
// C:\LORD\\ as no directory at all, and quoting habits double backslashes.
std::string SingleSeparators(const std::string& dos_dir);

// What to give instead when `given` (as the operator gave it, UTF-8) is the
// absolute host path of a directory: the DOS path it is on the drive map,
// or that it is on no drive. "" when it is no host path of a directory.
std::string HostPathHint(const std::string& given);

// The module directory named by the operator as a host directory: one that
// is no host directory but reads as a DOS path (a drive, or a backslash) is
// looked up through the drive map. False, with *problem, when that DOS path
// leads to no directory.
bool ModuleDirectoryOnTheHost(std::string* dir, std::string* problem);

}  // namespace cli

#endif  // QUOXCFG_CLI_HINTS_H_
