#include "setupcheck/maintenance_reach.h"

#include <cstdint>
#include <optional>
#include <set>

#include "dosfiles/line_reader.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"
#include "setupcheck/batch_check.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/name_lookup.h"
#include "setupcheck/setup_check.h"

namespace setupcheck {

namespace {

using installer::LordFile;
using installer::OurLine;
using installer::Unreached;

// Our first line in the file (its number and text), as the one rule finds
// it: the maintenance call, or the entry's launcher line.
struct OurLineAt {
  uint64_t number = 0;  // 0: none
  std::string text;
};
OurLineAt FindOurLine(const std::string& dos_name, LordFile file) {
  dosfiles::LineReader reader;
  if (reader.Open(dos_name)) return {};
  installer::OurLines finder(file);
  dosfiles::RawLine line;
  while (reader.Next(&line)) {
    const OurLine what = finder.Next(line.text);
    if (what == OurLine::kCall || what == OurLine::kLauncher) return {line.number, line.text};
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

// What the walk says of the lines up to our call at line `ours`.
struct Walked {
  std::optional<Finding> stopped;  // the first batch file started without CALL before ours
  std::optional<Finding> failed;   // what fails at our line
  std::set<uint64_t> seen;         // the lines it said anything of
};
Walked Walk(const std::string& maintenance, const Looked& looked, const Place& lord,
            uint64_t ours) {
  Walked walked;
  const FindingSink sink = [&](const Finding& finding) {
    walked.seen.insert(finding.line);
    if (finding.kind == Kind::kBatchWithoutCall && finding.line < ours && !walked.stopped)
      walked.stopped = finding;
    if (finding.line == ours && finding.kind != Kind::kBatchWithoutCall && !walked.failed)
      walked.failed = finding;
  };
  CheckBatchFile({maintenance, looked.host_path, looked.device, looked.inode, lord, "", 0, ""},
                 sink, nullptr);
  return walked;
}

// A line before ours that the walk said nothing of, where it lost track of
// the current directory (after a CALL of a batch file, which may change
// it): one that starts, without CALL, a batch file that DOS finds where
// MAINT.BAT starts. A batch file that comes back where it started, as a
// launcher does, leaves DOS there.
uint64_t FirstUncalledBatch(const std::string& maintenance, const Place& lord, const Walked& walked,
                            uint64_t ours) {
  dosfiles::LineReader reader;
  if (reader.Open(maintenance)) return 0;
  dosfiles::RawLine line;
  while (reader.Next(&line) && line.number < ours) {
    if (walked.seen.contains(line.number)) continue;
    const BatchLine parsed = ParseBatchLine(line.text);
    if (parsed.kind == BatchKind::kLabel) return 0;  // a GOTO may come from anywhere
    if (parsed.kind != BatchKind::kProgram) continue;
    const Program program = FindProgram(lord, parsed.word, false);
    if (program.result == Program::kFound && program.batch) return line.number;
  }
  return 0;
}

// What keeps DOS from our call at line `ours`: the first batch file started
// without CALL before it, or what fails at our line.
std::vector<Unreached> FollowMaintenance(const std::string& maintenance, const Place& lord,
                                         uint64_t ours) {
  const Looked looked = LookAtName(maintenance);
  if (looked.what != Looked::kFile) return {};
  const Walked walked = Walk(maintenance, looked, lord, ours);
  const uint64_t stopped =
      walked.stopped ? walked.stopped->line : FirstUncalledBatch(maintenance, lord, walked, ours);
  const std::optional<Finding>& failed = walked.failed;
  std::vector<Unreached> found;
  if (stopped != 0) {
    const std::string text = LineOf(maintenance, stopped);
    found.push_back({maintenance, stopped, text,
                     "starts a batch file without CALL, and DOS never comes back from it, so it "
                     "never reaches line " +
                         std::to_string(ours) + ", the call of The Zembrel's maintenance",
                     WithCall(text)});
  } else if (failed) {
    found.push_back({maintenance, ours, LineOf(maintenance, ours),
                     "does not start The Zembrel's maintenance: " + Shown(failed->dos_name) + ": " +
                         failed->message,
                     ""});
  }
  return found;
}

// Our entry's launcher, where LORD runs it.
std::optional<Unreached> CheckEntry(const std::string& list, const Place& lord) {
  const OurLineAt entry = FindOurLine(list, LordFile::kModuleList);
  if (entry.number == 0) return std::nullopt;
  const size_t start = entry.text.find_first_not_of(" \t");
  const std::string word = entry.text.substr(start, entry.text.find_first_of(" \t", start) - start);
  const Program program = FindProgram(lord, word, true);
  std::string why;
  if (program.result == Program::kMissing) why = program.looked.why;
  if (program.result == Program::kLongName) why = program.why;
  if (why.empty()) return std::nullopt;
  return Unreached{list, entry.number, entry.text,
                   "names a launcher that LORD, running in " +
                       Shown(lord.Current().value_or("the LORD directory")) +
                       ", does not find: " + Shown(program.dos_name) + ": " + why,
                   ""};
}

}  // namespace

std::vector<Unreached> FindUnreached(const std::string& lord_dir) {
  const std::string place = LordPlaceOf(lord_dir);
  if (place.empty()) return {};
  const Place lord = Place::In(place);
  const ScopedNameCache cache;
  std::vector<Unreached> found;
  const std::string maintenance = lord_dir + installer::kMaintenanceName;
  if (const OurLineAt ours = FindOurLine(maintenance, LordFile::kMaintenance); ours.number != 0)
    found = FollowMaintenance(maintenance, lord, ours.number);
  if (std::optional<Unreached> entry = CheckEntry(lord_dir + installer::kModuleListName, lord))
    found.push_back(std::move(*entry));
  return found;
}

}  // namespace setupcheck
