#include "installer/uninstall_command.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/shared_driver.h"
#include "installer/auto_delete.h"
#include "installer/checks.h"
#include "installer/file_steps.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "installer/not_found.h"
#include "installer/outcome.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;

// Looks for 3RDPARTY.DAT where LoadHostDir said, else asks once. False when
// it is not found (the command then goes back to the menu).
bool LocateModuleList() {
  InstallerState& state = Installer();
  WriteColourLine("");
  internal::WriteWithProgressDots("  `0Attempting to locate 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  if (df::FileIsPresent(state.host_dir + kModuleListName)) return true;
  // Said before the question: a caller that cannot answer it ends here.
  internal::Report({Outcome::kNoModuleList, state.host_dir.str(), kModuleListName});

  WriteColourLine("");
  WriteColourLine("  `0Please specify which directory 3RDPARTY.DAT is in.");
  WriteColour("  Directory :");
  internal::Ask(Question::kModuleListDirectory);
  state.host_dir = internal::EditDirectoryField(state.host_dir);
  WriteColourLine("");
  internal::WriteWithProgressDots("  `2That path is.", 3);
  if (df::FileIsPresent(state.host_dir + kModuleListName)) {
    WriteColourLine("`%VERIFIED`2!");
    WriteColourLine("");
    return true;
  }
  internal::Report({Outcome::kNoModuleList, state.host_dir.str(), kModuleListName});
  WriteColourLine("`bBAD`2!");
  WriteColourLine("");
  WriteColourLine("  `0Er, sorry.  3RDPARTY.DAT isn't in there.  Try again please.");
  internal::ShowWhereLooked(state.host_dir, kModuleListName);
  PauseForKey();
  return false;
}

void ReportNoEntry() {
  internal::Report({Outcome::kNotInstalled, Installer().host_dir.str(), kModuleListName});
  WriteColourLine("");
  WriteColourLine("  `4YEOW!  AN ERROR!");
  WriteColourLine("");
  WriteColourLine("  `0The Zembrel `2was has not been installed yet!  Geez!  Give");
  WriteColourLine("  the game a chance first, ok?");
  WriteColourLine("");
  PauseForKey();
}

void SayFarewell() {
  internal::Report(Outcome::kUninstalled);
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
  const std::string name = state.host_dir + kMaintenanceName;
  bool missing = false;
  internal::ReadLinesUntil(
      state.reader_file, name, [](const std::string&) { return true; }, nullptr, &missing);
  if (!missing) FilterEntryLines(name, state.host_dir + kMaintenanceCopy, false);
}

// What the filter carries from line to line and from pass to pass.
struct FilterPass {
  bool drop_following = false;
  int matches = 0;  // in this pass
  int shown = 0;    // on the screen
  // One buffer for the whole file: the beginning of each line read alone
  // (lines of any length pass through whole, part by part).
  std::string line;
  std::vector<std::string_view> kept;  // pieces of a run, for one write

  void Keep(const char* from, const char* to) {
    if (to > from) kept.emplace_back(from, static_cast<size_t>(to - from));
  }
};

// A pass made again on a text that changed meanwhile shows only the matches
// the screen does not show yet: it reads as one pass.
void CountMatch(FilterPass* pass) {
  InstallerState& state = Installer();
  if (++pass->matches > pass->shown) {
    WriteColourLine("  `4** `%BINGO!  Found what to delete... `4**");
    pass->shown = pass->matches;
  }
  state.entry_found = true;
  if (pass->drop_following) state.skip_next = true;
}

const char* LineStartBefore(const char* from, const char* at) {
  const void* lf = ::memrchr(from, '\n', static_cast<size_t>(at - from));
  return lf == nullptr ? from : static_cast<const char*>(lf) + 1;
}

const char* LineEndAfter(const char* at, const char* end) {
  const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
  return lf == nullptr ? end : static_cast<const char*>(lf) + 1;
}

// Where the module's name first stands in [begin, end), or end.
const char* NameIn(const char* begin, const char* end) {
  const size_t at = FindModuleName(std::string_view(begin, static_cast<size_t>(end - begin)));
  return at == std::string_view::npos ? end : begin + at;
}

// A run of whole CR LF lines: only the lines where the name stands, and the
// line after each run of them, are looked at one by one; the lines between
// go to the copy as pieces of the run itself.
void FilterRun(std::string_view run, df::TextFileRecord& hold, FilterPass* pass) {
  InstallerState& state = Installer();
  const char* const end = run.data() + run.size();
  const char* line = run.data();  // the next line not yet looked at
  const char* kept = line;        // where the text not yet taken for the copy begins
  const char* name = NameIn(line, end);
  pass->kept.clear();
  for (;;) {
    const char* named_line = name == end ? end : LineStartBefore(line, name);
    if (state.skip_next && line < named_line) {
      pass->Keep(kept, line);
      kept = line = LineEndAfter(line, end);
      state.skip_next = false;
      continue;
    }
    if (name == end) break;
    pass->Keep(kept, named_line);
    kept = line = LineEndAfter(name, end);
    CountMatch(pass);
    name = NameIn(line, end);
  }
  pass->Keep(kept, end);
  internal::WriteRunsTo(hold, pass->kept);
  // The last line read, as the line buffer keeps it.
  const char* last = LineStartBefore(run.data(), end - 2);
  pass->line.assign(last, static_cast<size_t>(end - 2 - last));
}

// One pass of the filter over the lines `reader` has left; the state says
// whether the line after the last one read is to be dropped. Runs of plain
// lines go through FilterRun; any other line is read and looked at alone.
void FilterLines(df::TextFileRecord& reader, df::TextFileRecord& hold, FilterPass* pass) {
  InstallerState& state = Installer();
  do {
    if (std::string_view run = internal::ReadRunOf(reader); !run.empty()) {
      FilterRun(run, hold, pass);
      continue;
    }
    // A line is looked at by its beginning; a kept one passes whole.
    const bool whole = internal::ReadLineHeadOf(reader, &pass->line);
    const bool named = NamesModule(pass->line);
    if (!named && !state.skip_next) {
      if (whole) {
        internal::WriteLineTo(hold, pass->line);
      } else {
        internal::CopyLineTo(reader, hold, pass->line);
      }
    } else if (!whole) {
      internal::SkipLineRestOf(reader);
    }
    if (named) {
      CountMatch(pass);
      continue;
    }
    state.skip_next = false;
  } while (!df::Eof(reader));
  console::CheckIo();
}

}  // namespace

void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following) {
  InstallerState& state = Installer();
  FilterPass pass;
  pass.drop_following = drop_following;
  internal::RewriteThroughCopy(
      source, copy, state.reader_file, state.hold_file, true,
      [&](df::TextFileRecord& reader, df::TextFileRecord& hold, bool continuing) {
        if (!continuing) {
          state.skip_next = false;
          state.entry_found = false;
          pass.matches = 0;
        }
        FilterLines(reader, hold, &pass);
      });
  state.line_buffer = String255(pass.line);
}

void UninstallCommand() {
  LoadHostDir();
  if (!LocateModuleList()) return;
  internal::CommandLocks locks;
  if (!locks.Take()) return;
  InstallerState& state = Installer();
  internal::WriteWithProgressDots("  `0Examining 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  FilterEntryLines(state.host_dir + kModuleListName, state.host_dir + kModuleListCopy, true);
  if (!state.entry_found) {
    ReportNoEntry();
    return;
  }
  internal::WriteWithProgressDots("  `0Examining MAINT.BAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  RemoveMaintenanceCall();
  SayFarewell();
  AutoDelete();
}

}  // namespace installer
