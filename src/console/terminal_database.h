// Where a terminal type's entry may be read from. The terminfo library takes
// an entry from $TERMINFO, ~/.terminfo or $TERMINFO_DIRS before the system's
// directories, and an entry made to crash it (a string parameter where the
// program passes numbers) is as good as code run in this program. Under root,
// or where the entry found there belongs to another user, those directories
// are not trusted: the entry is read from the system's directories alone.
#ifndef QUOXCFG_CONSOLE_TERMINAL_DATABASE_H_
#define QUOXCFG_CONSOLE_TERMINAL_DATABASE_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// What the library would search, as the environment and the user give it.
struct DatabaseSearch {
  std::string terminfo;       // $TERMINFO, "" when unset
  std::string home;           // $HOME, "" when unset
  std::string terminfo_dirs;  // $TERMINFO_DIRS, "" when unset
  uid_t user = 0;             // the effective user
  // The system's own directories, in the library's order.
  std::vector<std::string> system_dirs;
};

// The search as this process has it.
DatabaseSearch ThisProcessSearch();

// The directories the library would read `name` from before the system's,
// in its order.
std::vector<std::string> UserDirectories(const DatabaseSearch& search);

// The directory of the system's that holds the entry of `name`, or "" when
// none does.
std::string SystemDirectoryOf(std::string_view name, const DatabaseSearch& search);

// Where the library may read `name`: nullopt when it may search as it
// would (this user is no root, and every directory it would read first is
// this user's or root's, as is each entry of `name` there; or there is no
// such directory); else the system's directory to read it from alone, ""
// when no system directory holds it.
std::optional<std::string> TrustedDirectoryFor(std::string_view name, const DatabaseSearch& search);

}  // namespace console

#endif  // QUOXCFG_CONSOLE_TERMINAL_DATABASE_H_
