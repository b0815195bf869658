// What a command makes sure of before its first file change: directories
// that DOS can reach and write into a batch line, and that no other
// instance works in the same directories.
#ifndef QUOXCFG_INSTALLER_CHECKS_H_
#define QUOXCFG_INSTALLER_CHECKS_H_

#include <functional>
#include <string_view>

#include "host/dir_lock.h"

namespace installer {
struct InstallerState;
}  // namespace installer

namespace installer::internal {

// True when the directory can stand in a command line of the launcher batch
// file: no control character (a line end would start a command of its own)
// and none of the redirection characters < > |.
bool FitsBatchLine(std::string_view directory);

// What a command writes on the screen before it tells why it stops short
// (the install confirms the directory it found first).
using BeforeRefusal = std::function<void()>;

// True when a DOS drive is mapped. Otherwise says that none is and how to
// map one, waits for a key and answers false: no DOS name leads anywhere,
// and a command would write names that DOS does not see.
bool DrivesAreMapped(InstallerState& state);

// True when the module's program is in the program's directory: the
// launcher changes there to start it. Otherwise says where it was looked for
// and how to name the module's directory, waits for a key and answers false.
bool ModuleProgramIsPresent(InstallerState& state);

// True when every name in the LORD directory and the program's directory is
// a DOS 8.3 name (or long names are allowed). Otherwise names the first that
// is not, says why, waits for a key and answers false.
bool DirectoriesHaveDosNames(
    InstallerState& state, const BeforeRefusal& before = [] {});

// The command's hold on the LORD directory and the program's directory,
// from its first file change to its end, so that no second instance works
// in them meanwhile.
class CommandLocks {
 public:
  // False, after saying which directory another instance is working in and
  // waiting for a key, when one of them is busy. Once both are held, the
  // temporaries that a stopped run left in them are removed.
  bool Take(
      InstallerState& state, const BeforeRefusal& before = [] {});

 private:
  host::DirectoryLock lord_;
  host::DirectoryLock program_;
};

}  // namespace installer::internal

#endif  // QUOXCFG_INSTALLER_CHECKS_H_
