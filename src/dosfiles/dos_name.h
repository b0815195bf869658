// DOS 8.3 names. DOSBox shows a host name that is no 8.3 name under a
// made-up short one (ZEMBRE~1), so a batch line that names the directory as
// it stands on the host would never reach it.
#ifndef QUOXCFG_DOSFILES_DOS_NAME_H_
#define QUOXCFG_DOSFILES_DOS_NAME_H_

#include <string>
#include <string_view>

namespace dosfiles {

// Why `name` is no DOS 8.3 name ("is longer than 8 characters", "holds a
// blank", ...), or "" when it is one: one to eight name characters,
// optionally a dot and one to three more. Name characters are letters,
// digits, code page 437 characters 128-255 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
std::string ShortNameProblem(std::string_view name);

struct LongComponent {
  std::string name;  // the component, as written in the directory
  std::string why;   // what ShortNameProblem says of it
};

// The first component of the DOS directory `dos_directory` (its drive left
// out; "." and ".." are fine) that is no 8.3 name. False when there is none.
bool FindLongComponent(std::string_view dos_directory, LongComponent* found);

// True when QUOXCFG_LONG_NAMES=1 says the DOS in use knows long names.
bool LongNamesAllowed();

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOS_NAME_H_
