// How a line of LORD's files names the module: the launcher's name,
// QUOX.BAT, in any case, searched for many bytes a step (a module list may be
// large), and what makes such a line an entry or a call.
#ifndef QUOXCFG_INSTALLER_MODULE_LINES_H_
#define QUOXCFG_INSTALLER_MODULE_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace installer {

// True when the line, upper-cased, contains "QUOX.BAT". Looks at the whole
// line without copying it.
bool NamesModule(std::string_view line);
// Where "QUOX.BAT" first stands in `text`, in any case, or npos.
size_t FindModuleName(std::string_view text);
// The install's test of a line of 3RDPARTY.DAT: it names the module and is
// no comment (";").
bool ListsModule(std::string_view line);
// The test of a line of MAINT.BAT: it runs the launcher, that is, it names it
// and is no comment (REM or ::, after blanks and an optional @).
bool CallsLauncher(const std::string& line);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_MODULE_LINES_H_
