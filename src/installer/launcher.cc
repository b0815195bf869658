#include "installer/launcher.h"

#include <cctype>
#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/failures.h"
#include "installer/announce.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "installer/outcome.h"
#include "installer/reach.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
constexpr int kDoneMarkerRow = 19;

// CD takes no closing backslash after a directory name, so "LORD\" becomes "LORD". An empty path,
// which a root directory gives, is left as it is.
void DropOneTrailingBackslash(String255& path) {
  if (!path.empty() && path[path.size() - 1] == '\\') path.Truncate(path.size() - 1);
}

// A percent sign in a batch line would be taken for a parameter or variable;
// doubled, the command interpreter reads it back as one.
std::string BatchText(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

void ShowDoneMarker() {
  console::ConsoleGoto(1, kDoneMarkerRow);
  WriteColourLine("  `%Done!");
  console::ConsoleNewLine();
}

bool AskToAnnounce(InstallerState& state) {
  WriteColourLine("");
  WriteColourLine("  `2May I announce that it is here in the Daily Happenings and such?");
  WriteColour("  `0Choice [`%Y`0] `2: `%");
  state.question = Question::kAnnounce;
  int key = console::ConsoleReadKey();
  if (key == 13) key = 'Y';
  state.menu_choice = static_cast<char>(key);
  char answer = textutil::UpperChar(state.menu_choice);
  WriteColourLine(String255(std::string_view(&answer, 1)));
  return answer == 'Y';
}

void ShowWritten(const std::vector<std::string>& written) {
  WriteColourLine("");
  WriteColourLine("  `0The Zembrel was partly installed.  Written now:");
  for (const std::string& part : written) WriteColourLine(String255("    `%" + part));
}

void ShowSuccess() {
  WriteColourLine("");
  WriteColourLine("  `%Successfully installed The Zembrel. `2(Yes, it's that easy!)");
  WriteColourLine("");
  WriteColourLine("  `0To try it out locally, play LORD, probably like this:");
  WriteColourLine("  `%START.BAT 1 /L  `0<- From the `4LORD `0directory of course!");
  WriteColourLine("");
}

}  // namespace

// "C:\LORD\" gives drive "C:" and path "LORD\": the first two characters, then everything from the
// fourth on, the third being passed over as the backslash. "C:\" has no fourth character, so its
// path stays empty.
SplitDir SplitDirectory(const String255& directory) {
  const std::string& text = directory.str();
  SplitDir split;
  if (text.find(':') != std::string::npos) {
    split.drive = String255(std::string_view(text).substr(0, 2));
    if (text.size() > 3) split.path = String255(std::string_view(text).substr(3));
  } else if (!text.empty() && text[0] == '\\') {
    split.path = String255(std::string_view(text).substr(1));
  } else {
    split.path = directory;
  }
  return split;
}

void WriteLauncherBatch(InstallerState& state) {
  SplitDir host = SplitDirectory(state.host_dir);
  SplitDir program = SplitDirectory(state.program_dir);
  DropOneTrailingBackslash(host.path);
  DropOneTrailingBackslash(program.path);

  internal::Lines lines = {"@ECHO OFF"};
  if (state.program_dir.str().find(':') != std::string::npos) lines.push_back(program.drive.str());
  lines.push_back("CD\\" + BatchText(program.path));
  lines.push_back(kModuleProgramLine);
  if (!host.drive.empty()) lines.push_back(host.drive.str());
  // The last line has no line end: the file stops right after it.
  internal::WriteFileAnew(state.writer_file, state.host_dir + kLauncherName, lines,
                          "CD\\" + BatchText(host.path));
}

void AddMaintenanceCall(InstallerState& state) {
  const std::string name = state.host_dir + kMaintenanceName;
  bool missing = false;
  // A second install (after a hand edit of 3RDPARTY.DAT, or an uninstall
  // stopped half-way) finds its call there already.
  if (internal::HoldsOurLine(state.writer_file, name, LordFile::kMaintenance, &missing)) return;
  if (missing) internal::WriteFileAnew(state.writer_file, name, {});
  internal::AppendLines(state.writer_file, name, {kMaintenanceLine});
}

void FinishInstall(InstallerState& state, bool ask_to_announce,
                   const std::vector<std::string>& written) {
  ShowDoneMarker();
  AddMaintenanceCall(state);
  if (ask_to_announce && AskToAnnounce(state)) AnnounceModule(state.host_dir);
  state.report = {Outcome::kInstalled};
  if (!written.empty()) ShowWritten(written);
  ShowSuccess();
  // What DOS will do with the lines written is seen only once they are all
  // there; a line of its own says what keeps DOS from one of them.
  internal::ShowUnreached(state);
  PauseForKey(state);
  ExitProgram(state);
}

}  // namespace installer
