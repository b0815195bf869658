#include "setupcheck/maintenance_reach.h"

#include <cstdint>
#include <optional>

#include "dosfiles/line_reader.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "setupcheck/batch_check.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/name_lookup.h"
#include "setupcheck/program_search.h"
#include "setupcheck/shell_state.h"

namespace setupcheck {

namespace {

using installer::LordFile;
using installer::OurLine;
using installer::Unreached;

// Our first line in the file (its number and text), as the one rule finds
// it: the maintenance call, or the entry's launcher line. For MAINT.BAT, the
// last line before it that ends in a carriage return alone, which DOSBox's
// shell takes for no line end.
struct OurLineAt {
  uint64_t number = 0;  // 0: none
  std::string text;
  uint64_t lone_cr = 0;
};
OurLineAt FindOurLine(const std::string& dos_name, LordFile file) {
  dosfiles::LineReader reader;
  if (reader.Open(dos_name)) return {};
  installer::OurLines finder(file);
  dosfiles::RawLine line;
  uint64_t lone_cr = 0;
  while (reader.Next(&line)) {
    const OurLine what = finder.Next(line.text);
    if (what == OurLine::kCall || what == OurLine::kLauncher)
      return {line.number, line.text, lone_cr};
    if (line.end == dosfiles::LineEnd::kCr) lone_cr = line.number;
  }
  return {};
}

// The text of line `number` of the file, "" when it cannot be read.
std::string LineOf(const std::string& dos_name, uint64_t number) {
  dosfiles::LineReader reader;
  if (reader.Open(dos_name)) return "";
  dosfiles::RawLine line;
  while (reader.Next(&line)) {
    if (line.number == number) return line.text;
  }
  return "";
}

std::string OurCall(uint64_t line) {
  return "line " + std::to_string(line) + ", the call of The Zembrel's maintenance";
}

// What keeps DOS from our call `ours` of MAINT.BAT, as DOSBox's shell runs it
// from the LORD directory: a line DOS leaves the file at before it, a line
// end it does not take for one, or what fails at our line itself.
std::optional<Unreached> FollowMaintenance(const std::string& lord_dir,
                                           const ShellSettings& settings,
                                           const std::string& maintenance, const OurLineAt& ours) {
  if (ours.lone_cr != 0) {
    return Unreached{maintenance, ours.lone_cr, LineOf(maintenance, ours.lone_cr),
                     "ends in a carriage return alone, which DOSBox's shell takes for no line "
                     "end: it joins the lines from there on, so " +
                         OurCall(ours.number) + " is no command of its own",
                     ""};
  }
  const Reach reach = MaintenanceReach(lord_dir, settings, ours.number);
  if (!reach.reached && reach.blocker != 0) {
    const std::string text = LineOf(maintenance, reach.blocker);
    if (reach.why == kStartedWithoutCall) {
      return Unreached{maintenance, reach.blocker, text,
                       "starts a batch file without CALL, and DOS never comes back from it, so "
                       "it never reaches " +
                           OurCall(ours.number),
                       WithCall(text)};
    }
    return Unreached{maintenance, reach.blocker, text,
                     "is " + reach.why + ", where DOS leaves the file, so it never reaches " +
                         OurCall(ours.number),
                     ""};
  }
  if (!reach.failure) return std::nullopt;
  return Unreached{maintenance, ours.number, ours.text,
                   "does not start The Zembrel's maintenance: " + Shown(reach.failure->dos_name) +
                       ": " + reach.failure->message,
                   ""};
}

// Our entry's launcher, where LORD runs it: in the LORD directory, with the
// PATH DOSBox starts with.
std::optional<Unreached> CheckEntry(const std::string& list, const std::string& place,
                                    const ShellSettings& settings) {
  const OurLineAt entry = FindOurLine(list, LordFile::kModuleList);
  if (entry.number == 0) return std::nullopt;
  const size_t start = entry.text.find_first_not_of(" \t");
  const std::string word = entry.text.substr(start, entry.text.find_first_of(" \t", start) - start);
  ShellState lord = ShellState::In(place);
  lord.SetPath(StartingPath(settings));
  DosView view;
  const Program program = FindProgram(view, lord, word);
  if (program.result != Program::kMissing && program.result != Program::kLongName &&
      program.result != Program::kNoProgram)
    return std::nullopt;
  return Unreached{list, entry.number, entry.text,
                   "names a launcher that LORD, running in " + Shown(place) +
                       ", does not find: " + Shown(program.dos_name) + ": " + program.why,
                   ""};
}

}  // namespace

std::vector<Unreached> FindUnreached(const std::string& lord_dir, const ShellSettings& settings) {
  const std::string place = LordPlaceOf(lord_dir);
  if (place.empty()) return {};
  std::vector<Unreached> found;
  const std::string maintenance = lord_dir + installer::kMaintenanceName;
  if (const OurLineAt ours = FindOurLine(maintenance, LordFile::kMaintenance); ours.number != 0) {
    if (std::optional<Unreached> call = FollowMaintenance(lord_dir, settings, maintenance, ours))
      found.push_back(std::move(*call));
  }
  if (std::optional<Unreached> entry =
          CheckEntry(lord_dir + installer::kModuleListName, place, settings))
    found.push_back(std::move(*entry));
  return found;
}

}  // namespace setupcheck
