#include "installer/uninstall_command.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// Looks for 3RDPARTY.DAT where LoadHostDir said (unless it refused the
// remembered directory), else asks once. False when it is not found (the
// command then goes back to the menu).
bool LocateModuleList(InstallerState& state) {
  WriteColourLine("");
  internal::WriteWithProgressDots(state, "  `0Attempting to locate 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  // A remembered directory that was not used is asked for, whatever the
  // default holds.
  if (!state.remembered_dir_refused) {
    if (df::FileIsPresent(state.host_dir + kModuleListName)) return true;
    // Said before the question: a caller that cannot answer it ends here.
    state.report = {Outcome::kNoModuleList, state.host_dir.str(), kModuleListName};
  }

  WriteColourLine("");
  WriteColourLine("  `0Please specify which directory 3RDPARTY.DAT is in.");
  WriteColour("  Directory :");
  state.question = Question::kModuleListDirectory;
  state.host_dir = internal::EditDirectoryField(state, state.host_dir);
  WriteColourLine("");
  internal::WriteWithProgressDots(state, "  `2That path is.", 3);
  if (df::FileIsPresent(state.host_dir + kModuleListName)) {
    WriteColourLine("`%VERIFIED`2!");
    WriteColourLine("");
    return true;
  }
  state.report = {Outcome::kNoModuleList, state.host_dir.str(), kModuleListName};
  WriteColourLine("`bBAD`2!");
  WriteColourLine("");
  WriteColourLine("  `0Er, sorry.  3RDPARTY.DAT isn't in there.  Try again please.");
  internal::ShowWhereLooked(state.host_dir, kModuleListName);
  PauseForKey(state);
  return false;
}

void ReportNoEntry(InstallerState& state) {
  state.report = {Outcome::kNotInstalled, state.host_dir.str(), kModuleListName};
  WriteColourLine("");
  WriteColourLine("  `4YEOW!  AN ERROR!");
  WriteColourLine("");
  WriteColourLine("  `0The Zembrel `2was has not been installed yet!  Geez!  Give");
  WriteColourLine("  the game a chance first, ok?");
  WriteColourLine("");
  PauseForKey(state);
}

void SayFarewell(InstallerState& state) {
  state.report = {Outcome::kUninstalled};
  WriteColourLine("");
  WriteColourLine("  `4The Zembrel`2 is successfully un-installed.  ");
  WriteColourLine("");
  WriteColourLine("  `0But why did you do it?!  Check `%ZEMBREL.DOC `0for ways to contact the");
  WriteColourLine("  author, Thrandle Software, and explain your case!  `0Remember, software");
  WriteColourLine("  doesn't get better without suggestions from those that use it.");
  WriteColourLine("");
  WriteColourLine("");
  PauseForKey(state);
}

// Filters MAINT.BAT unless there is none: then there is no call to remove.
void RemoveMaintenanceCall(InstallerState& state) {
  const std::string name = state.host_dir + kMaintenanceName;
  bool missing = false;
  internal::ReadLinesUntil(
      state.reader_file, name, [](const std::string&) { return true; }, &missing);
  if (!missing)
    FilterEntryLines(state, name, state.host_dir + kMaintenanceCopy, LordFile::kMaintenance);
}

// What the filter carries from line to line and from pass to pass.
struct FilterPass {
  explicit FilterPass(LordFile file) : lines(file) {}
  OurLines lines;   // from the file's first line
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
  if (++pass->matches > pass->shown) {
    WriteColourLine("  `4** `%BINGO!  Found what to delete... `4**");
    pass->shown = pass->matches;
  }
}

// Whether the line goes: one of ours. Its first line (the launcher, the
// call) is a match; an entry's text goes with it.
bool Drops(FilterPass* pass, std::string_view line) {
  const OurLine what = pass->lines.Next(line);
  if (what == OurLine::kLauncher || what == OurLine::kCall) CountMatch(pass);
  return what != OurLine::kNone;
}

const char* LineStartBefore(const char* from, const char* at) {
  const void* lf = ::memrchr(from, '\n', static_cast<size_t>(at - from));
  return lf == nullptr ? from : static_cast<const char*>(lf) + 1;
}

const char* LineEndAfter(const char* at, const char* end) {
  const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
  return lf == nullptr ? end : static_cast<const char*>(lf) + 1;
}

// The start of the first line in [line, end) that may be ours, or end.
const char* NextCandidateLine(const OurLines& lines, const char* line, const char* end) {
  const size_t at = lines.FindCandidate(std::string_view(line, static_cast<size_t>(end - line)));
  return at == std::string_view::npos ? end : LineStartBefore(line, line + at);
}

// A run of whole CR LF lines: only the lines that may be ours, and the text
// of an entry of ours, are looked at one by one; the lines between go to
// the copy as pieces of the run itself, and only how they pair is counted.
void FilterRun(std::string_view run, df::TextFileRecord& hold, FilterPass* pass) {
  const char* const end = run.data() + run.size();
  const char* line = run.data();  // the next line not yet looked at
  const char* kept = line;        // where the text not yet taken for the copy begins
  pass->kept.clear();
  while (line < end) {
    if (!pass->lines.TextPending()) {
      const char* candidate = NextCandidateLine(pass->lines, line, end);
      pass->lines.PassOver(std::string_view(line, static_cast<size_t>(candidate - line)));
      if ((line = candidate) == end) break;
    }
    const char* line_end = LineEndAfter(line, end);
    if (Drops(pass, std::string_view(line, static_cast<size_t>(line_end - 2 - line)))) {
      pass->Keep(kept, line);
      kept = line_end;
    }
    line = line_end;
  }
  pass->Keep(kept, end);
  internal::WriteRunsTo(hold, pass->kept);
}

// One pass of the filter over the lines `reader` has left. Runs of plain
// lines go through FilterRun; any other line is read and looked at alone.
void FilterLines(df::TextFileRecord& reader, df::TextFileRecord& hold, FilterPass* pass) {
  do {
    if (std::string_view run = internal::ReadRunOf(reader); !run.empty()) {
      FilterRun(run, hold, pass);
      continue;
    }
    // A line is looked at by its beginning; a kept one passes whole.
    const bool whole = internal::ReadLineHeadOf(reader, &pass->line);
    if (!Drops(pass, pass->line)) {
      if (whole) {
        internal::WriteLineTo(hold, pass->line);
      } else {
        internal::CopyLineTo(reader, hold, pass->line);
      }
    } else if (!whole) {
      internal::SkipLineRestOf(reader);
    }
  } while (!internal::EndOf(reader));
}

}  // namespace

bool FilterEntryLines(InstallerState& state, const std::string& source, const std::string& copy,
                      LordFile file) {
  FilterPass pass(file);
  internal::RewriteThroughCopy(
      source, copy, state.reader_file, state.hold_file, true,
      [&](df::TextFileRecord& reader, df::TextFileRecord& hold, bool continuing) {
        if (!continuing) {
          pass.lines = OurLines(file);
          pass.matches = 0;
        }
        FilterLines(reader, hold, &pass);
      });
  return pass.matches > 0;
}

void UninstallCommand(InstallerState& state) {
  if (!internal::DrivesAreMapped(state)) return;
  LoadHostDir(state);
  if (!LocateModuleList(state)) return;
  internal::CommandLocks locks;
  if (!locks.Take(state)) return;
  internal::WriteWithProgressDots(state, "  `0Examining 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  if (!FilterEntryLines(state, state.host_dir + kModuleListName, state.host_dir + kModuleListCopy,
                        LordFile::kModuleList)) {
    ReportNoEntry(state);
    return;
  }
  internal::WriteWithProgressDots(state, "  `0Examining MAINT.BAT file.", 2);
  WriteColourLine("");
  WriteColourLine("");
  RemoveMaintenanceCall(state);
  SayFarewell(state);
  AutoDelete(state);
}

}  // namespace installer
