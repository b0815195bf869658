// What keeps DOS from running the lines an install wrote: a line of
// MAINT.BAT before our call that DOS never comes back from, or our launcher
// not where DOS looks for it. The check itself is the set-up check's (it
// follows the batch files as DOS runs them); the program puts it in the
// installer's settings, and the install runs it after its steps.
#ifndef QUOXCFG_INSTALLER_REACH_H_
#define QUOXCFG_INSTALLER_REACH_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace installer {

// One line of ours that DOS would not run, and why.
struct Unreached {
  std::string file;   // the DOS name of the file it is in ("C:\LORD\MAINT.BAT")
  uint64_t line = 0;  // the line that stops DOS, or ours where it fails
  std::string text;   // that line as it stands (code page 437)
  // What happens there, a sentence that follows the file and the line
  // ("starts a batch file without CALL, and DOS never comes back from it,
  // ..."): UTF-8 with every name in it visible.
  std::string why;
  std::string fix;  // the line to write there instead (code page 437), or ""
};

// The check, given the LORD directory in DOS form: each line of ours that
// DOS would not run, first the maintenance call's, then the entry's.
using ReachCheck = std::function<std::vector<Unreached>(const std::string& lord_dir)>;
struct InstallerState;

namespace internal {
// Runs the state's check on HostDir and shows a line of its own for each
// finding; reports the first (kUnreached) when there is one.
void ShowUnreached(InstallerState& state);
}  // namespace internal

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_REACH_H_
