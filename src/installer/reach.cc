#include "installer/reach.h"

#include <utility>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "installer/installer.h"
#include "installer/not_found.h"
#include "installer/outcome.h"

namespace installer {

namespace {

// "  ** C:\LORD\MAINT.BAT line 2, tavern.bat /M, starts a batch file
// without CALL, ...; write there: call tavern.bat /M": the file's and the
// operator's text as plain characters, never as markup, broken at blanks.
void ShowLine(const Unreached& unreached) {
  std::string text = unreached.file + " line " + std::to_string(unreached.line) + ", " +
                     unreached.text + ", " + internal::HostPathForScreen(unreached.why);
  if (!unreached.fix.empty()) text += "; write there: " + unreached.fix;
  colourtext::WriteColour("  `4** `%");
  internal::WriteWrapped(text, 5, 5);
}

}  // namespace

namespace internal {

void ShowUnreached(InstallerState& state) {
  if (!state.settings.reach_check) return;
  const std::vector<Unreached> found = state.settings.reach_check(state.host_dir.str());
  if (found.empty()) return;
  for (const Unreached& unreached : found) ShowLine(unreached);
  colourtext::WriteColourLine("");
  state.report = {Outcome::kUnreached, state.host_dir.str()};
  state.report.unreached = found.front();
}

}  // namespace internal

}  // namespace installer
