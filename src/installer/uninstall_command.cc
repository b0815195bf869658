#include <cstring>
#include <string>

#include "colourtext/colour_writer.h"
#include "console/runtime.h"
#include "dosfiles/shared_driver.h"
#include "input/line_editor.h"
#include "installer/host_files.h"
#include "installer/installer.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;

constexpr char kModuleListName[] = "3RDPARTY.DAT";
constexpr char kMaintenanceName[] = "MAINT.BAT";

// The name every line of the module holds, upper-cased, with the position of
// its dot: the search looks for dots (fast, and rare in these files) and then
// compares the letters around each one.
constexpr std::string_view kModuleName = "QUOX.BAT";
constexpr size_t kDotAt = 4;

// Looks for 3RDPARTY.DAT where LoadHostDir said, else asks once. False when
// it is not found (the command then goes back to the menu).
bool LocateModuleList() {
  InstallerState& state = Installer();
  WriteColourLine("");
  WriteColour("  `0Attempting to locate 3RDPARTY.DAT file.");
  internal::Pause();
  WriteColour(".");
  internal::Pause();
  WriteColourLine(".");
  if (df::FileIsPresent(state.host_dir + kModuleListName)) return true;

  WriteColourLine("");
  WriteColourLine("  `0Please specify which directory 3RDPARTY.DAT is in.");
  WriteColour("  Directory :");
  state.host_dir =
      textutil::TrimSpaces(textutil::UpperText(input::EditLine(0, 0, 60, 1, 15, state.host_dir)));
  WriteColourLine("");
  WriteColour("  `2That path is.");
  for (int i = 0; i < 3; ++i) ProgressDot();
  if (df::FileIsPresent(state.host_dir + kModuleListName)) {
    WriteColourLine("`%VERIFIED`2!");
    WriteColourLine("");
    return true;
  }
  WriteColourLine("`bBAD`2!");
  WriteColourLine("");
  WriteColourLine("  `0Er, sorry.  3RDPARTY.DAT isn't in there.  Try again please.");
  PauseForKey();
  return false;
}

void ReportNoEntry() {
  WriteColourLine("");
  WriteColourLine("  `4YEOW!  AN ERROR!");
  WriteColourLine("");
  WriteColourLine("  `0The Zembrel `2was has not been installed yet!  Geez!  Give");
  WriteColourLine("  the game a chance first, ok?");
  WriteColourLine("");
  PauseForKey();
}

void SayFarewell() {
  WriteColourLine("");
  WriteColourLine("  `4The Zembrel`2 is successfully un-installed.  ");
  WriteColourLine("");
  WriteColourLine("  `0But why did you do it?!  Check `%ZEMBREL.DOC `0for ways to contact the");
  WriteColourLine("  author, Thrandle Software, and explain your case!  `0Remember, software");
  WriteColourLine("  doesn't get better without suggestions from those that use it.");
  WriteColourLine("");
  WriteColourLine("");
  PauseForKey();
}

// Filters MAINT.BAT unless there is none: then there is no call to remove.
void RemoveMaintenanceCall() {
  InstallerState& state = Installer();
  std::string name = state.host_dir + kMaintenanceName;
  if (!internal::OpenUnlessMissing(state.reader_file, name)) return;
  df::Close(state.reader_file);
  console::CheckIo();
  FilterEntryLines(name, state.host_dir + "MAINT.HOL", false);
}

}  // namespace

bool NamesModule(std::string_view line) {
  if (line.size() < kModuleName.size()) return false;
  const size_t last_dot = line.size() - kModuleName.size() + kDotAt;
  size_t from = kDotAt;
  while (from <= last_dot) {
    const void* found = std::memchr(line.data() + from, '.', last_dot - from + 1);
    if (found == nullptr) return false;
    size_t start = static_cast<size_t>(static_cast<const char*>(found) - line.data()) - kDotAt;
    size_t i = 0;
    while (i < kModuleName.size() && textutil::UpperChar(line[start + i]) == kModuleName[i]) ++i;
    if (i == kModuleName.size()) return true;
    from = start + kDotAt + 1;
  }
  return false;
}

void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following) {
  InstallerState& state = Installer();
  df::TextFileRecord& reader = state.reader_file;
  df::TextFileRecord& hold = state.hold_file;
  df::Assign(reader, source);
  df::Reset(reader);
  console::CheckIo();
  df::Assign(hold, copy);
  df::RewriteTemporary(hold);
  console::CheckIo();
  state.skip_next = false;
  state.entry_found = false;
  // One buffer for the whole file: lines of any length pass through whole.
  std::string line;
  do {
    df::ReadLine(reader, &line);
    console::CheckIo();
    if (NamesModule(line)) {
      WriteColourLine("  `4** `%BINGO!  Found what to delete... `4**");
      state.entry_found = true;
      if (drop_following) state.skip_next = true;
    } else {
      if (!state.skip_next) {
        df::WriteLine(hold, line);
        console::CheckIo();
      }
      state.skip_next = false;
    }
  } while (!df::Eof(reader));
  console::CheckIo();
  state.line_buffer = line;
  df::Close(reader);
  console::CheckIo();
  df::Close(hold);
  console::CheckIo();
  // The copy takes the source's place in one step: at every moment one of
  // the two is whole.
  df::ReplaceFile(copy, source);
  console::CheckIo();
}

void UninstallCommand() {
  LoadHostDir();
  if (!LocateModuleList()) return;
  InstallerState& state = Installer();
  internal::WriteWithPacedDots("  `0Examining 3RDPARTY.DAT file.");
  WriteColourLine("");
  WriteColourLine("");
  FilterEntryLines(state.host_dir + kModuleListName, state.host_dir + "3RDPARTY.HOL", true);
  if (!state.entry_found) {
    ReportNoEntry();
    return;
  }
  internal::WriteWithPacedDots("  `0Examining MAINT.BAT file.");
  WriteColourLine("");
  WriteColourLine("");
  RemoveMaintenanceCall();
  SayFarewell();
  AutoDelete();
}

}  // namespace installer
