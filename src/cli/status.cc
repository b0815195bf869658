#include "cli/status.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/json_text.h"
#include "dosfiles/path_lookup.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/outcome.h"
#include "setupcheck/finding.h"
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

std::string Host(const std::string& utf8) { return textutil::VisibleHostText(utf8); }

struct Directory {
  std::string dos;  // as given or kept, code page 437
  PathLookup where;
};

Directory DirectoryOf(const std::string& dos_dir) {
  return {dos_dir, dosfiles::LookUpDosPath(dos_dir.empty() ? "." : dos_dir)};
}

// What the status looked at, and how it ends.
struct StatusFacts {
  bool has_directory = true;  // QUOXCFG.CFG may keep an empty one
  Directory lord, module;
  std::optional<installer::Inspection> found;  // when the directory is there to look in
  ZembrelStatus zembrel;
  Ending ending;
};

// Where a directory of the status leads on the host, or why it leads nowhere.
std::string WhereItLeads(const PathLookup& lookup) {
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
  return lookup.where.empty() ? "" : " (no directory " + Host(lookup.where) + ")";
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string AreOrIs(const std::vector<setupcheck::Part>& parts, const std::string& what) {
  std::vector<std::string> names;
  for (setupcheck::Part part : parts) names.push_back(setupcheck::PartName(part));
  return Listed(names) + (names.size() == 1 ? " is " : " are ") + what;
}

// The ending of a status that got to look at the module's files.
Ending EndingOf(const installer::Inspection& found, const ZembrelStatus& zembrel,
                const std::string& host_dir) {
  if (!found.lord_program)
    return {kExitLordNotFound, {Outcome::kLordNotFound, host_dir, installer::kLordProgramName}};
  if (!found.module_list)
    return {kExitNoModuleList, {Outcome::kNoModuleList, host_dir, installer::kModuleListName}};
  const Reported here{Outcome::kNone, host_dir};
  switch (zembrel.state) {
    case ZembrelStatus::kInstalled:
      return {kExitDone};
    case ZembrelStatus::kPartlyInstalled:
      return {kExitPartlyInstalled, here, AreOrIs(zembrel.missing, "missing")};
    case ZembrelStatus::kNotInstalled:
      break;
  }
  return {kExitNotInstalled, here,
          zembrel.left_behind.empty() ? "" : AreOrIs(zembrel.left_behind, "left behind")};
}

StatusFacts LookAtStatus() {
  installer::LoadHostDir();
  const installer::InstallerState& state = installer::Installer();
  const std::string host_dir = state.host_dir.str();
  StatusFacts facts;
  // As the install's prompt takes an empty directory: there is none to look in.
  if (textutil::StripMarkup(state.host_dir).empty()) {
    facts.has_directory = false;
    facts.ending = {kExitNoDirectory, {Outcome::kNoDirectory}};
    return facts;
  }
  facts.lord = DirectoryOf(host_dir);
  facts.module = DirectoryOf(state.program_dir.str());
  // The files are named in the directory by plain concatenation: where that
  // leads nowhere, none of them is there to look at.
  const PathLookup lookup = dosfiles::LookUpDosPath(host_dir + installer::kLordProgramName);
  if (lookup.result != PathLookup::kFound && lookup.result != PathLookup::kNoFile) {
    facts.ending = {kExitLordNotFound,
                    {Outcome::kLordNotFound, host_dir, installer::kLordProgramName}};
    return facts;
  }
  facts.found = installer::InspectInstall();
  facts.zembrel = setupcheck::ZembrelStatusOf(*facts.found);
  facts.ending = EndingOf(*facts.found, facts.zembrel, host_dir);
  return facts;
}

struct PartRow {
  const char* name;
  bool installer::Inspection::*present;
  bool left_behind_when_not_installed;
};
constexpr PartRow kPartRows[] = {
    {"LORD.EXE", &installer::Inspection::lord_program, false},
    {"3RDPARTY.DAT", &installer::Inspection::module_list, false},
    {"3RDPARTY.DAT entry", &installer::Inspection::entry, false},
    {"QUOX.BAT", &installer::Inspection::launcher, true},
    {"MAINT.BAT call", &installer::Inspection::maintenance_call, false},
    {"QUOXCFG.CFG", &installer::Inspection::settings, true},
};

std::string LastLine(const StatusFacts& facts) {
  switch (facts.ending.exit_code) {
    case kExitLordNotFound:
      return "LORD.EXE is not in the LORD directory.";
    case kExitNoModuleList:
      return "3RDPARTY.DAT is not in the LORD directory.";
    default:
      break;
  }
  return "The Zembrel is " + setupcheck::StateName(facts.zembrel.state) + ".";
}

// The status as lines. The directories come from QUOXCFG.CFG and the
// host's names: shown as the screen shows them, control characters as glyphs.
void PrintLines(std::FILE* out, const StatusFacts& facts) {
  if (!facts.has_directory) {
    std::fprintf(out, "%-20s(none: QUOXCFG.CFG holds an empty directory)\n", "LORD directory");
    return;
  }
  for (const auto& [what, dir] :
       {std::pair("LORD directory", &facts.lord), std::pair("Module directory", &facts.module)}) {
    std::fprintf(out, "%-20s%s%s\n", what, textutil::VisibleText(dir->dos).c_str(),
                 WhereItLeads(dir->where).c_str());
  }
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

// One JSON document, written as the findings come: the directories, what
// of the module is there, the findings, the exit code.
class JsonDocument {
 public:
  JsonDocument(std::FILE* out, const StatusFacts& facts) : out_(out) {
    std::fprintf(out_, "{\n");
    WriteDirectory(facts, "lord_directory", facts.lord);
    WriteDirectory(facts, "module_directory", facts.module);
    Parts(facts);
    std::fprintf(out_, "  \"status\": %s,\n  \"findings\": [", JsonString(StateOf(facts)).c_str());
  }

  void Add(const Finding& finding) {
    std::fprintf(out_,
                 "%s\n    {\"kind\": %s, \"file\": %s, \"line\": %s, \"dos_name\": %s, "
                 "\"host_path\": %s, \"message\": %s}",
                 count_++ == 0 ? "" : ",", JsonString(setupcheck::KindName(finding.kind)).c_str(),
                 JsonString(setupcheck::Shown(finding.file)).c_str(),
                 finding.line == 0 ? "null" : std::to_string(finding.line).c_str(),
                 JsonStringOrNull(setupcheck::Shown(finding.dos_name)).c_str(),
                 JsonStringOrNull(setupcheck::ShownHost(finding.host_path)).c_str(),
                 JsonString(finding.message).c_str());
  }

  void End(int exit_code) {
    std::fprintf(out_, "%s],\n  \"exit_code\": %d\n}\n", count_ == 0 ? "" : "\n  ", exit_code);
  }

 private:
  static std::string StateOf(const StatusFacts& facts) {
    switch (facts.ending.exit_code) {
      case kExitNoDirectory:
        return "no LORD directory";
      case kExitLordNotFound:
        return "LORD.EXE not found";
      case kExitNoModuleList:
        return "3RDPARTY.DAT not found";
      default:
        break;
    }
    return setupcheck::StateName(facts.zembrel.state);
  }

  void WriteDirectory(const StatusFacts& facts, const char* key, const Directory& dir) {
    if (!facts.has_directory) {
      std::fprintf(out_, "  \"%s\": null,\n", key);
      return;
    }
    std::fprintf(out_, "  \"%s\": {\"dos_name\": %s, \"host_path\": %s, \"found\": %s},\n", key,
                 JsonString(textutil::VisibleText(dir.dos)).c_str(),
                 JsonStringOrNull(Host(dir.where.host_path)).c_str(),
                 dir.where.result == PathLookup::kFound ? "true" : "false");
  }

  void Parts(const StatusFacts& facts) {
    if (!facts.found) {
      std::fprintf(out_, "  \"parts\": null,\n  \"temporaries\": null,\n");
      return;
    }
    std::fprintf(out_, "  \"parts\": {");
    for (size_t i = 0; i < std::size(kPartRows); ++i) {
      std::fprintf(out_, "%s%s: %s", i == 0 ? "" : ", ", JsonString(kPartRows[i].name).c_str(),
                   (*facts.found).*kPartRows[i].present ? "true" : "false");
    }
    std::fprintf(out_, "},\n  \"temporaries\": [");
    const std::vector<std::string>& left = facts.found->temporaries;
    for (size_t i = 0; i < left.size(); ++i) {
      std::fprintf(out_, "%s%s", i == 0 ? "" : ", ",
                   JsonString(textutil::VisibleText(left[i])).c_str());
    }
    std::fprintf(out_, "],\n");
  }

  std::FILE* out_;
  int count_ = 0;
};

// The ending of --all: the status's own when it could not look, else
// whether anything was found.
Ending AllEnding(const StatusFacts& facts, uint64_t found) {
  if (!facts.found || facts.ending.exit_code == kExitLordNotFound ||
      facts.ending.exit_code == kExitNoModuleList)
    return facts.ending;
  if (found == 0) return {kExitDone};
  return {kExitFindings,
          {Outcome::kNone, facts.lord.dos},
          std::to_string(found) + (found == 1 ? " finding" : " findings")};
}

// The findings of the whole set-up, then the module's own.
uint64_t EachFinding(const StatusFacts& facts, bool all, const setupcheck::FindingSink& sink) {
  if (!facts.found || !facts.found->lord_program || !facts.found->module_list) return 0;
  uint64_t count = all ? setupcheck::CheckSetUp(facts.lord.dos, sink) : 0;
  for (const Finding& finding : setupcheck::ZembrelFindings(
           facts.zembrel, facts.lord.dos, installer::Installer().program_dir.str())) {
    sink(finding);
    ++count;
  }
  return count;
}

}  // namespace

Ending RunStatus(const Options& options, std::FILE* out) {
  const StatusFacts facts = LookAtStatus();
  if (!options.json && !options.all) {
    PrintLines(out, facts);
    return facts.ending;
  }
  if (!options.json) {
    const uint64_t found = EachFinding(facts, true, [out](const Finding& finding) {
      std::fprintf(out, "%s\n", setupcheck::FindingLine(finding).c_str());
    });
    return AllEnding(facts, found);
  }
  JsonDocument document(out, facts);
  const uint64_t found = EachFinding(
      facts, options.all, [&document](const Finding& finding) { document.Add(finding); });
  const Ending ending = options.all ? AllEnding(facts, found) : facts.ending;
  document.End(ending.exit_code);
  return ending;
}

}  // namespace cli
