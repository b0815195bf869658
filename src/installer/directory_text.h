// The LORD directory as text, as it is typed, given or kept.
#ifndef QUOXCFG_INSTALLER_DIRECTORY_TEXT_H_
#define QUOXCFG_INSTALLER_DIRECTORY_TEXT_H_

#include <string>
#include <string_view>

#include "textutil/string255.h"

namespace installer {

// The directory as it was meant, ending in a backslash: "C:\LORD" and the
// "C:LORD" a shell makes of an unquoted C:\LORD both give "C:\LORD\".
std::string WithEndingBackslash(std::string_view directory);

// Whether a directory as typed or kept lacks the backslash it must end in.
bool LacksEndingBackslash(std::string_view directory);

// A DOS directory as typed or given: upper-cased, without leading and
// trailing blanks, and with every "/" turned into "\". DOS takes either as a
// separator, but the command interpreter reads "/LORD/" as switches, so a
// module entry or a launcher line written with "/" would never run.
textutil::String255 CleanDirectoryAnswer(const textutil::String255& typed);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_DIRECTORY_TEXT_H_
