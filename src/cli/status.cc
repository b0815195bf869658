#include "cli/status.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/status_json.h"
#include "dosfiles/path_lookup.h"
#include "dosfiles/program_dir.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "runtime/program_end.h"
#include "setupcheck/finding.h"
#include "setupcheck/maintenance_reach.h"
#include "setupcheck/setup_check.h"
#include "setupcheck/zembrel_status.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace cli {

namespace {

using dosfiles::PathLookup;
using installer::Outcome;
using installer::Reported;
using setupcheck::Finding;
using setupcheck::ZembrelStatus;

// For names from the host, which are UTF-8. DOS names are in code page 437 and go through
// textutil::VisibleText instead; the two must not be swapped.
std::string Host(const std::string& utf8) { return textutil::VisibleHostText(utf8); }

struct Directory {
  std::string dos;  // as given or kept, code page 437
  // Kept from the one lookup, so that the output does not search the disk a second time and get
  // another answer.
  PathLookup where;
};

// An empty name is looked up as the current directory, but `dos` keeps the empty text, so the
// output shows what was really given.
Directory DirectoryOf(const std::string& dos_dir) {
  return {dos_dir, dosfiles::LookUpDosPath(dos_dir.empty() ? "." : dos_dir)};
}

// What the status looked at, and how it ends.
struct StatusFacts {
  bool has_directory = true;  // QUOXCFG.CFG may keep an empty one
  Directory lord, module;
  dosfiles::ModuleDirectoryFound module_found;
  std::optional<installer::Inspection> found;  // when the directory is there to look in
  bool complete = true;                        // every file inspected could be read
  ZembrelStatus zembrel;
  Ending ending;
};

// Where a directory of the status leads on the host, or why it leads nowhere.
std::string WhereItLeads(const PathLookup& lookup) {
  // Which member of the lookup is shown depends on the result: the host path when found, the drive
  // letter when unmapped, otherwise the place where the search stopped.
  switch (lookup.result) {
    case PathLookup::kFound:
      return " (" + Host(lookup.host_path) + ")";
    case PathLookup::kUnmappedDrive:
      return std::string(" (drive ") + lookup.drive + ": is not mapped)";
    case PathLookup::kNotADirectory:
      return " (" + Host(lookup.where) + " is a file)";
    case PathLookup::kCannotLookInto:
      return " (" + Host(lookup.where) + " cannot be searched)";
    case PathLookup::kNoFile:
    case PathLookup::kNoDirectory:
      break;
  }
  // With no such place to name, nothing is added after the DOS name.
  return lookup.where.empty() ? "" : " (no directory " + Host(lookup.where) + ")";
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator goes in front of each name but the first. With three names, i = 1 gives ", "
    // and i = 2, the last, gives " and ".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// One name takes "is", more take "are": A and B with "missing" give "A and B are missing". An
// empty list would give a verb without a subject, which is why EndingOf tests `left_behind` before
// it calls.
std::string AreOrIs(const std::vector<setupcheck::Part>& parts, const std::string& what) {
  std::vector<std::string> names;
  for (setupcheck::Part part : parts) names.push_back(setupcheck::PartName(part));
  return Listed(names) + (names.size() == 1 ? " is " : " are ") + what;
}

// The ending of a status that got to look at the module's files.
Ending EndingOf(const installer::Inspection& found, const ZembrelStatus& zembrel,
                const std::string& host_dir) {
  if (!found.lord_program)
    return {runtime::kExitLordNotFound,
            {Outcome::kLordNotFound, host_dir, installer::kLordProgramName}};
  if (!found.module_list)
    return {runtime::kExitNoModuleList,
            {Outcome::kNoModuleList, host_dir, installer::kModuleListName}};
  const Reported here{Outcome::kNone, host_dir};
  switch (zembrel.state) {
    case ZembrelStatus::kInstalled:
      return {runtime::kExitDone};
    case ZembrelStatus::kPartlyInstalled:
      return {runtime::kExitPartlyInstalled, here, AreOrIs(zembrel.missing, "missing")};
    case ZembrelStatus::kNotInstalled:
      break;
  }
  return {runtime::kExitNotInstalled, here,
          zembrel.left_behind.empty() ? "" : AreOrIs(zembrel.left_behind, "left behind")};
}

// The inspection of the module's files. The set-up check makes its own, which
// reads the beginning of each line only and never stops the program.
StatusFacts LookAtStatus(installer::InstallerState& state, bool all) {
  installer::LoadHostDir(state);
  const std::string host_dir = state.host_dir.str();
  StatusFacts facts;
  if (state.remembered_dir_refused) {
    facts.has_directory = false;
    facts.ending = {runtime::kExitLordDirUntrusted, state.report};
    return facts;
  }
  // As the install's prompt takes an empty directory: there is none to look in.
  if (textutil::StripMarkup(state.host_dir).empty()) {
    facts.has_directory = false;
    facts.ending = {runtime::kExitNoDirectory, {Outcome::kNoDirectory}};
    return facts;
  }
  facts.lord = DirectoryOf(host_dir);
  facts.module = DirectoryOf(state.program_dir.str());
  facts.module_found = dosfiles::FindModuleDirectory();
  // The files are named in the directory by plain concatenation: where that
  // leads nowhere, none of them is there to look at.
  const PathLookup lookup = dosfiles::LookUpDosPath(host_dir + installer::kLordProgramName);
  if (lookup.result != PathLookup::kFound && lookup.result != PathLookup::kNoFile) {
    facts.ending = {runtime::kExitLordNotFound,
                    {Outcome::kLordNotFound, host_dir, installer::kLordProgramName}};
    return facts;
  }
  if (all) {
    setupcheck::CheckedInspection checked =
        setupcheck::InspectForCheck(host_dir, state.program_dir.str());
    facts.found = checked.found;
    facts.complete = checked.complete;
  } else {
    facts.found = installer::InspectForStatus(state);
  }
  facts.zembrel = setupcheck::ZembrelStatusOf(*facts.found);
  facts.ending = EndingOf(*facts.found, facts.zembrel, host_dir);
  return facts;
}

struct PartRow {
  const char* name;
  const char* key;  // in the JSON document
  // A pointer to a member of Inspection, so that the lines and the JSON document read the same
  // flag through the same table.
  bool installer::Inspection::*present;
  // True for files that are called left behind, not just present, when the module is not
  // installed.
  bool left_behind_when_not_installed;
};
constexpr PartRow kPartRows[] = {
    {"LORD.EXE", "lord_exe", &installer::Inspection::lord_program, false},
    {"3RDPARTY.DAT", "module_list", &installer::Inspection::module_list, false},
    {"3RDPARTY.DAT entry", "module_list_entry", &installer::Inspection::entry, false},
    {"QUOX.BAT", "launcher", &installer::Inspection::launcher, true},
    {"MAINT.BAT call", "maintenance_call", &installer::Inspection::maintenance_call, false},
    {"QUOXCFG.CFG", "settings_file", &installer::Inspection::settings, true},
};

// The endings of a status that found no module to look at: its last line,
// and its word in the JSON document.
struct NoModuleRow {
  int exit_code;
  const char* last_line;
  const char* word;
};
constexpr NoModuleRow kNoModuleRows[] = {
    {runtime::kExitNoDirectory, "", "no_lord_directory"},
    {runtime::kExitLordDirUntrusted, "", "lord_directory_not_used"},
    {runtime::kExitLordNotFound, "LORD.EXE is not in the LORD directory.", "lord_exe_not_found"},
    {runtime::kExitNoModuleList, "3RDPARTY.DAT is not in the LORD directory.",
     "module_list_not_found"},
};

const NoModuleRow* NoModule(const StatusFacts& facts) {
  for (const NoModuleRow& row : kNoModuleRows) {
    if (row.exit_code == facts.ending.exit_code) return &row;
  }
  return nullptr;
}

std::string LastLine(const StatusFacts& facts) {
  if (const NoModuleRow* row = NoModule(facts)) return row->last_line;
  return "The Zembrel is " + setupcheck::StateName(facts.zembrel.state) + ".";
}

// What the status found of the module directory: where it is, or that it
// holds no Zembrel.EXE, or that none was found, and where it looked.
std::string ModuleDirectoryText(const StatusFacts& facts) {
  const dosfiles::ModuleDirectoryFound& found = facts.module_found;
  const std::string program = dosfiles::kModuleProgramName;
  if (found.host_dir.empty()) return "none: the directory named with --module-dir is not there";
  if (!found.working_directory.empty()) {
    return "none: neither " + Host(found.host_dir) + " (the program's) nor the working directory " +
           Host(found.working_directory) + " holds " + program;
  }
  if (facts.module.dos.empty()) return Host(found.host_dir) + " (on no DOS drive)";
  const std::string text =
      textutil::VisibleText(facts.module.dos) + WhereItLeads(facts.module.where);
  return found.holds_module_program ? text : text + "; no " + program + " there";
}

// The status as lines. The directories come from QUOXCFG.CFG and the
// host's names: shown as the screen shows them, control characters as glyphs.
void PrintLines(std::FILE* out, const StatusFacts& facts) {
  if (!facts.has_directory) {
    std::fprintf(out, "%-20s(none: %s)\n", "LORD directory",
                 facts.ending.exit_code == runtime::kExitLordDirUntrusted
                     ? "QUOXCFG.CFG names another user's directory"
                     : "QUOXCFG.CFG holds an empty directory");
    return;
  }
  std::fprintf(out, "%-20s%s%s\n", "LORD directory", textutil::VisibleText(facts.lord.dos).c_str(),
               WhereItLeads(facts.lord.where).c_str());
  std::fprintf(out, "%-20s%s\n", "Module directory", ModuleDirectoryText(facts).c_str());
  if (facts.found) {
    const bool none = facts.zembrel.state == ZembrelStatus::kNotInstalled;
    for (const PartRow& row : kPartRows) {
      const bool present = (*facts.found).*row.present;
      std::fprintf(out, "%-20s%s\n", row.name,
                   !present                                     ? "missing"
                   : none && row.left_behind_when_not_installed ? "present, left behind"
                                                                : "present");
    }
    for (const std::string& name : facts.found->temporaries) {
      std::fprintf(out,
                   "%-20s%s, left by a run that was stopped (the next install or uninstall"
                   " removes it)\n",
                   "Temporary", textutil::VisibleText(name).c_str());
    }
  }
  std::fprintf(out, "%s\n", LastLine(facts).c_str());
}

// The status's word in the JSON document: one of a fixed set, its state's
// name with _ for each blank ("partly_installed").
std::string StatusWord(const StatusFacts& facts) {
  if (const NoModuleRow* row = NoModule(facts)) return row->word;
  if (!facts.complete) return "unknown";
  std::string word = setupcheck::StateName(facts.zembrel.state);
  for (char& c : word) c = c == ' ' ? '_' : c;
  return word;
}

JsonHead HeadOf(const StatusFacts& facts) {
  JsonHead head;
  if (facts.has_directory) {
    for (auto [dir, json] :
         {std::pair(&facts.lord, &head.lord), std::pair(&facts.module, &head.module)})
      *json =
          JsonDirectory{dir->dos, dir->where.host_path, dir->where.result == PathLookup::kFound};
    head.module->module_program = facts.module_found.holds_module_program;
  }
  if (facts.found) {
    head.parts.emplace();
    for (const PartRow& row : kPartRows)
      head.parts->emplace_back(row.key, (*facts.found).*row.present);
    head.temporaries = facts.found->temporaries;
  }
  return head;
}

// The ending of --all: the status's own when it could not look, else
// whether anything was found.
Ending AllEnding(const StatusFacts& facts, uint64_t found) {
  if (!facts.found || facts.ending.exit_code == runtime::kExitLordNotFound ||
      facts.ending.exit_code == runtime::kExitNoModuleList)
    return facts.ending;
  if (found == 0) return {runtime::kExitDone};
  return {runtime::kExitFindings,
          {Outcome::kNone, facts.lord.dos},
          std::to_string(found) + (found == 1 ? " finding" : " findings")};
}

// The findings (and notes) of the whole set-up, then the module's own; the
// count of findings.
uint64_t EachFinding(const Options& options, const StatusFacts& facts, bool all,
                     const setupcheck::FindingSink& sink) {
  if (!facts.found || !facts.found->lord_program || !facts.found->module_list) return 0;
  uint64_t count =
      all ? setupcheck::CheckSetUp(facts.lord.dos, ShellOf(options), sink).findings : 0;
  if (!facts.complete) return count;
  for (const Finding& finding :
       setupcheck::ZembrelFindings(facts.zembrel, facts.lord.dos, facts.module.dos)) {
    sink(finding);
    ++count;
  }
  return count;
}

Ending RunDocument(installer::InstallerState& state, const Options& options,
                   StatusDocument* document) {
  const StatusFacts facts = LookAtStatus(state, options.all);
  document->Begin(HeadOf(facts));
  const uint64_t found = EachFinding(
      options, facts, options.all, [document](const Finding& finding) { document->Add(finding); });
  const Ending ending = options.all ? AllEnding(facts, found) : facts.ending;
  document->End(StatusWord(facts), ending.exit_code);
  return ending;
}

}  // namespace

setupcheck::ShellSettings ShellOf(const Options& options) {
  setupcheck::ShellSettings settings;
  if (!options.dosbox_autoexec) return settings;
  settings.dosbox_configuration = true;
  settings.autoexec = *options.dosbox_autoexec;
  return settings;
}

installer::ReachCheck ReachCheckOf(const Options& options) {
  return [shell = ShellOf(options)](const std::string& lord_dir) {
    return setupcheck::FindUnreached(lord_dir, shell);
  };
}

Ending RunStatus(installer::InstallerState& state, const Options& options, std::FILE* out) {
  if (!options.json && !options.all) {
    const StatusFacts facts = LookAtStatus(state, false);
    // Under -q the exit code is the answer.
    if (!options.quiet) PrintLines(out, facts);
    return facts.ending;
  }
  if (!options.json) {
    const StatusFacts facts = LookAtStatus(state, true);
    const uint64_t found = EachFinding(options, facts, true, [out](const Finding& finding) {
      std::fprintf(out, "%s\n", setupcheck::FindingLine(finding).c_str());
    });
    return AllEnding(facts, found);
  }
  // A run-time error stop ends the program, but the document still says so.
  StatusDocument document(out);
  try {
    return RunDocument(state, options, &document);
  } catch (const runtime::ProgramEnd& end) {
    document.End("error", end.exit_code, FailureLine(end.failure), end.exit_code);
    throw;
  }
}

}  // namespace cli
