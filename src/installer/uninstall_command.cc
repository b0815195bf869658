#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "colourtext/colour_writer.h"
#include "console/run_error.h"
#include "dosfiles/shared_driver.h"
#include "installer/checks.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "textutil/text_helpers.h"

namespace installer {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;
namespace df = dosfiles;

// The name every line of the module holds, upper-cased, with the position of
// its dot: the search sieves for a dot between an X and a B and then compares
// the whole name there.
constexpr std::string_view kModuleName = kLauncherName;
constexpr size_t kDotAt = 4;

bool NameStartsAt(const char* text) {
  for (size_t i = 0; i < kModuleName.size(); ++i) {
    if (textutil::UpperChar(text[i]) != kModuleName[i]) return false;
  }
  return true;
}

#ifdef __SSE2__
// Whether the name stands with its dot at one of text[dot] .. text[dot + 15].
// Setting bit 5 folds only 'X' onto 'x' and only 'B' onto 'b', so the sieve
// lets every real match through; the dots of file names and sentences rarely
// pass it. Reads text[dot - 1] .. text[dot + 16].
bool NameInSixteen(const char* text, size_t dot) {
  const __m128i dots = _mm_set1_epi8('.'), xs = _mm_set1_epi8('x'), bs = _mm_set1_epi8('b');
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + dot));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + dot - 1));
  __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + dot + 1));
  __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(at, dots),
                               _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(before, fold), xs),
                                             _mm_cmpeq_epi8(_mm_or_si128(after, fold), bs)));
  for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
       mask &= mask - 1) {
    if (NameStartsAt(text + dot + static_cast<size_t>(__builtin_ctz(mask)) - kDotAt)) return true;
  }
  return false;
}
#endif

// Looks for 3RDPARTY.DAT where LoadHostDir said, else asks once. False when
// it is not found (the command then goes back to the menu).
bool LocateModuleList() {
  InstallerState& state = Installer();
  WriteColourLine("");
  internal::WriteWithProgressDots("  `0Attempting to locate 3RDPARTY.DAT file.", 2);
  WriteColourLine("");
  if (df::FileIsPresent(state.host_dir + kModuleListName)) return true;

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
  internal::Report(Outcome::kNoModuleList);
  WriteColourLine("`bBAD`2!");
  WriteColourLine("");
  WriteColourLine("  `0Er, sorry.  3RDPARTY.DAT isn't in there.  Try again please.");
  PauseForKey();
  return false;
}

void ReportNoEntry() {
  internal::Report(Outcome::kNotInstalled);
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

// One pass of the filter over the lines `reader` has left; the state says
// whether the line after the last one read is to be dropped.
void FilterLines(df::TextFileRecord& reader, df::TextFileRecord& hold, bool drop_following,
                 std::string* line, int* matches, int* shown) {
  InstallerState& state = Installer();
  do {
    internal::ReadLineOf(reader, line);
    if (!NamesModule(*line)) {
      if (!state.skip_next) internal::WriteLineTo(hold, *line);
      state.skip_next = false;
      continue;
    }
    // A pass made again on a text that changed meanwhile shows only the
    // matches the screen does not show yet: it reads as one pass.
    if (++*matches > *shown) {
      WriteColourLine("  `4** `%BINGO!  Found what to delete... `4**");
      *shown = *matches;
    }
    state.entry_found = true;
    if (drop_following) state.skip_next = true;
  } while (!df::Eof(reader));
  console::CheckIo();
}

}  // namespace

bool NamesModule(std::string_view line) {
  if (line.size() < kModuleName.size()) return false;
  const char* text = line.data();
  const size_t last_dot = line.size() - kModuleName.size() + kDotAt;
  size_t dot = kDotAt;
#ifdef __SSE2__
  if (last_dot >= kDotAt + 15) {
    for (; dot + 15 <= last_dot; dot += 16) {
      if (NameInSixteen(text, dot)) return true;
    }
    // The places left over: one more window, ending at the last place.
    return dot <= last_dot && NameInSixteen(text, last_dot - 15);
  }
#endif
  for (; dot <= last_dot; ++dot) {
    if (text[dot] == '.' && NameStartsAt(text + dot - kDotAt)) return true;
  }
  return false;
}

void FilterEntryLines(const std::string& source, const std::string& copy, bool drop_following) {
  InstallerState& state = Installer();
  std::string line;  // one buffer for the whole file: lines of any length pass through whole
  int matches = 0;
  int shown = 0;
  internal::RewriteThroughCopy(
      source, copy, state.reader_file, state.hold_file, true,
      [&](df::TextFileRecord& reader, df::TextFileRecord& hold, bool continuing) {
        if (!continuing) {
          state.skip_next = false;
          state.entry_found = false;
          matches = 0;
        }
        FilterLines(reader, hold, drop_following, &line, &matches, &shown);
      });
  state.line_buffer = String255(line);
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
