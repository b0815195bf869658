/*
 * Finds which parts of the module's installation are in place, judges from them whether it is
 * installed, and words the result as findings. InspectForCheck reads the files and gathers the
 * facts, ZembrelStatusOf decides from those facts alone, and ZembrelFindings turns the decision
 * into messages. The directories are joined to file names by plain concatenation, so both must
 * come with their closing separator.
 */
#include "setupcheck/zembrel_status.h"

#include "dosfiles/failures.h"
#include "dosfiles/line_reader.h"
#include "dosfiles/path_lookup.h"
#include "dosfiles/shared_driver.h"
#include "installer/install_command.h"
#include "installer/module_files.h"
#include "installer/module_lines.h"

namespace setupcheck {

namespace {

struct PartRow {
  Part part;
  const char* name;
  const char* file;
  bool in_module_dir;
  const char* missing;  // what its absence means, for a finding
};
// The settings row has no text for absence because ZembrelStatusOf never lists the settings as
// missing, only as left behind.
constexpr PartRow kParts[] = {
    {Part::kEntry, "the 3RDPARTY.DAT entry", installer::kModuleListName, false,
     "lists no entry of The Zembrel, so LORD does not offer it"},
    {Part::kLauncher, installer::kLauncherName, installer::kLauncherName, false,
     "is not there, so LORD cannot start The Zembrel"},
    {Part::kCall, "the MAINT.BAT call", installer::kMaintenanceName, false,
     "does not call QUOX.BAT, so The Zembrel gets no maintenance"},
    {Part::kSettings, installer::kSettingsFileName, installer::kSettingsFileName, true, ""},
};

const PartRow& RowOf(Part part) {
  for (const PartRow& row : kParts) {
    if (row.part == part) return row;
  }
  return kParts[0];
}

Finding PartFinding(Kind kind, Part part, const std::string& lord_dir,
                    const std::string& program_dir) {
  // The row says which of the two directories holds the part: the settings lie in the program's
  // own, the others in LORD's.
  const PartRow& row = RowOf(part);
  const std::string name = (row.in_module_dir ? program_dir : lord_dir) + row.file;
  const std::string host = dosfiles::LookUpDosPath(name).host_path;
  Finding finding{kind, name, 0, name, host, "", host};
  finding.message = kind == Kind::kPartMissing
                        ? std::string(row.missing) + ": The Zembrel is partly installed"
                        : "is left behind: The Zembrel is not installed";
  return finding;
}

// Whether a line of the file passes `test`, reading no further than the
// first that does; *present (when given) whether the file is there.
template <typename Test>
bool AnyLine(const std::string& name, const Test& test, bool* present, bool* complete) {
  dosfiles::LineReader reader;
  const runtime::Failure failure = reader.Open(name);
  // A file that is not there is a plain answer, no line passes; any other failure to open means
  // the answer is not certain.
  const bool missing =
      failure.dos_error == dosfiles::kFileNotFound || failure.dos_error == dosfiles::kPathNotFound;
  // A file that exists but cannot be opened still counts as present.
  if (present != nullptr) *present = !failure || !missing;
  if (failure) {
    // Only ever set to false, so one flag can serve several files and keep a failure from an
    // earlier one.
    if (!missing) *complete = false;
    return false;
  }
  dosfiles::RawLine line;
  while (reader.Next(&line)) {
    if (test(line.text)) return true;
  }
  // A read that broke off may have missed the line, so false is then no certain answer. A match
  // found before that returns above and stands.
  if (reader.failure()) *complete = false;
  return false;
}

}  // namespace

// Looks at both directories and tells what it found, with `complete` turned false when the module
// list or MAINT.BAT could not be read to an answer. The two files are searched line by line, each
// with its own OurLines, which is given the lines in file order up to the first match; the other
// parts are only tested for presence.
CheckedInspection InspectForCheck(const std::string& lord_dir, const std::string& program_dir) {
  CheckedInspection checked;
  installer::Inspection& found = checked.found;
  found.lord_program = dosfiles::FileIsPresent(lord_dir + installer::kLordProgramName);
  // Our lines by the one rule, over each line's beginning: our launcher
  // line and call are short, and stand at a line's start.
  installer::OurLines list(installer::LordFile::kModuleList);
  found.entry = AnyLine(
      lord_dir + installer::kModuleListName,
      [&list](const std::string& line) { return list.Next(line) == installer::OurLine::kLauncher; },
      &found.module_list, &checked.complete);
  found.launcher = dosfiles::FileIsPresent(lord_dir + installer::kLauncherName);
  installer::OurLines maintenance(installer::LordFile::kMaintenance);
  found.maintenance_call = AnyLine(
      lord_dir + installer::kMaintenanceName,
      [&maintenance](const std::string& line) {
        // Only the call counts here; another kind of line that OurLines knows does not end the
        // search.
        return maintenance.Next(line) == installer::OurLine::kCall;
      },
      nullptr, &checked.complete);
  found.settings = dosfiles::FileIsPresent(program_dir + installer::kSettingsFileName);
  found.temporaries = installer::TemporariesLeft(lord_dir, program_dir);
  return checked;
}

ZembrelStatus ZembrelStatusOf(const installer::Inspection& found) {
  ZembrelStatus status;
  // The entry and the call are what tie the module into LORD. With neither, a launcher or settings
  // file is a leftover; with either one, whatever else is absent counts as missing. A launcher and
  // a call without an entry give partly installed, with the entry missing.
  if (!found.entry && !found.maintenance_call) {
    if (found.launcher) status.left_behind.push_back(Part::kLauncher);
    if (found.settings) status.left_behind.push_back(Part::kSettings);
    return status;
  }
  if (!found.entry) status.missing.push_back(Part::kEntry);
  if (!found.launcher) status.missing.push_back(Part::kLauncher);
  if (!found.maintenance_call) status.missing.push_back(Part::kCall);
  // Absent settings do not make an installation partial, as they were not added to the list above.
  status.state =
      status.missing.empty() ? ZembrelStatus::kInstalled : ZembrelStatus::kPartlyInstalled;
  return status;
}

std::string PartName(Part part) { return RowOf(part).name; }

std::string StateName(ZembrelStatus::State state) {
  switch (state) {
    case ZembrelStatus::kInstalled:
      return "installed";
    case ZembrelStatus::kPartlyInstalled:
      return "partly installed";
    case ZembrelStatus::kNotInstalled:
      // Leaves the switch for the return below, which also gives a value outside the enum a name.
      break;
  }
  return "not installed";
}

std::vector<Finding> ZembrelFindings(const ZembrelStatus& status, const std::string& lord_dir,
                                     const std::string& program_dir) {
  std::vector<Finding> findings;
  if (status.state == ZembrelStatus::kNotInstalled) {
    // This finding is about the directory as a whole, so the directory stands where the others
    // name a file.
    const std::string host = dosfiles::LookUpDosPath(lord_dir).host_path;
    findings.push_back({Kind::kNotInstalled, lord_dir, 0, lord_dir, host,
                        "The Zembrel is not installed in this LORD directory", host});
  }
  // ZembrelStatusOf fills at most one of the two lists; the parts keep the order in which it added
  // them.
  for (Part part : status.missing)
    findings.push_back(PartFinding(Kind::kPartMissing, part, lord_dir, program_dir));
  for (Part part : status.left_behind)
    findings.push_back(PartFinding(Kind::kLeftBehind, part, lord_dir, program_dir));
  return findings;
}

}  // namespace setupcheck
