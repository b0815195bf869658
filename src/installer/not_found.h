// What a command shows below a "not found": where on the host it looked, why
// nothing was there (a missing directory, a drive that is not mapped), and
// that a directory must end in a backslash, since file names are formed by
// plain concatenation.
#ifndef QUOXCFG_INSTALLER_NOT_FOUND_H_
#define QUOXCFG_INSTALLER_NOT_FOUND_H_

#include <string>
#include <string_view>

#include "textutil/string255.h"

namespace installer {

namespace internal {

// The lines for `file` looked for in `directory`: one or two saying where
// on the host it was looked for or why there was nothing to look in, and the
// backslash a directory must end in when it lacks it.
void ShowWhereLooked(const textutil::String255& directory, std::string_view file);

// The lines saying where on the host a directory that a refusal names is.
void ShowWhereItIs(const textutil::String255& directory);

// Plain characters (a grave accent is no markup) that go on from the
// cursor at `column` (0 for the first), broken at blanks where they can be
// so that no word is cut at the screen's edge; each further line begins with
// `indent` blanks. Ends with a new line.
void WriteWrapped(std::string_view text, size_t column, size_t indent);

// A host path as the screen shows it: code page 437, "?" for a character it
// does not have.
std::string HostPathForScreen(std::string_view utf8);

}  // namespace internal
}  // namespace installer

#endif  // QUOXCFG_INSTALLER_NOT_FOUND_H_
