#include "installer/auto_delete.h"

#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "dosfiles/shared_driver.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "runtime/exit_codes.h"
#include "runtime/program_end.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// True when the operator confirms with "$"; any other key declines. The key
// is stored and echoed as it came.
bool ConfirmDeletion(InstallerState& state) {
  WriteColourLine("`c  `2Would you also like to use the `4Auto Deletion`2 option?  It will");
  WriteColour("  carefully delete all files associated with The Zembrel. ");
  WriteColourLine("");
  WriteColourLine("");
  console::ShowLineCursor();
  WriteColour("  `2Press \"`$$`2\" to delete.  Any other key to abort this option: ");
  state.question = Question::kAutoDelete;
  state.menu_choice = static_cast<char>(console::ConsoleReadKey());
  WriteColourLine(String255(std::string_view(&state.menu_choice, 1)));
  WriteColourLine("");
  return state.menu_choice == '$';
}

void SayGoodbye() {
  WriteColourLine("");
  WriteColourLine("  `2Please delete the Zembrel Directory now.");
  WriteColourLine("  `%ALL DONE.  `0Goodbye.  <`2sniff`0>");
  WriteColourLine("");
}

}  // namespace

void DeleteWithReport(const InstallerState& state, std::string_view name) {
  // In three texts so that a long name never crowds out the closing quote.
  WriteColour("  `0Deleting \"");
  WriteColour(String255(name));
  WriteColour("\"....");
  internal::WaitATenth(state);
  // "Ok!" means the file is gone: an entry of that name that cannot be
  // deleted (a directory, a read-only file) stops the program instead, in
  // the colour "Ok!" would have had.
  WriteColour("`%");
  internal::DeleteEntryNamed(name);
  WriteColourLine("Ok!");
}

void AutoDelete(InstallerState& state) {
  if (!ConfirmDeletion(state)) return;
  for (const char* file : kModuleFiles) DeleteWithReport(state, state.program_dir + file);
  DeleteWithReport(state, state.host_dir + kLauncherDeletedName);
  SayGoodbye();
  console::ShowLineCursor();
  runtime::EndProgram(runtime::kExitDone, runtime::EndStyle::kLeaveVisible);
}

}  // namespace installer
