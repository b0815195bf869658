#include "setupcheck/setup_check.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dosfiles/dos_path.h"
#include "installer/module_files.h"
#include "setupcheck/batch_check.h"
#include "setupcheck/module_list_check.h"
#include "setupcheck/name_lookup.h"

namespace setupcheck {

namespace {

// Each launcher is followed once from each place it is started from, and
// its arguments checked against the first start that gives it any.
class SetUpCheck {
 public:
  SetUpCheck(const std::string& lord_dir, const FindingSink& sink)
      : lord_dir_(lord_dir), sink_([this, &sink](const Finding& f) {
          ++count_;
          sink(f);
        }) {}

  uint64_t Run() {
    const std::string place = LordPlaceOf(lord_dir_);
    const Place lord = place.empty() ? Place() : Place::In(place);
    const StartSink collect = [this](BatchStart start) { starts_.push_back(std::move(start)); };
    CheckModuleList(lord_dir_ + installer::kModuleListName, lord, sink_, collect);
    const std::string maintenance = lord_dir_ + installer::kMaintenanceName;
    const Looked looked = LookAtName(maintenance);
    if (looked.what == Looked::kFile) {
      CheckBatchFile({maintenance, looked.host_path, looked.device, looked.inode, lord, "", 0, ""},
                     sink_, collect);
    }
    CheckLaunchers();
    return count_;
  }

 private:
  // Starts of one file, in the order first started.
  std::vector<std::vector<const BatchStart*>> ByFile() const {
    std::vector<std::vector<const BatchStart*>> files;
    for (const BatchStart& start : starts_) {
      bool known = false;
      for (auto& file : files) {
        if (file[0]->device != start.device || file[0]->inode != start.inode) continue;
        file.push_back(&start);
        known = true;
        break;
      }
      if (!known) files.push_back({&start});
    }
    return files;
  }

  // A launcher started from several places is followed from each, under
  // the name it was first started by; what it finds again is said once.
  void CheckLaunchers() {
    for (const auto& file : ByFile()) {
      std::vector<Place> followed;
      std::set<std::tuple<Kind, uint64_t, std::string>> said;
      const FindingSink once = [this, &said](const Finding& finding) {
        if (said.emplace(finding.kind, finding.line, NameKey(finding.dos_name)).second)
          sink_(finding);
      };
      BatchFacts facts;
      for (const BatchStart* start : file) {
        bool again = false;
        for (const Place& place : followed) again = again || place == start->place;
        if (again) continue;
        followed.push_back(start->place);
        BatchStart named = *start;
        named.dos_name = file[0]->dos_name;
        facts = CheckBatchFile(named, once, nullptr);
        if (!facts.read) break;
      }
      if (facts.read) CheckArguments(file, facts);
    }
  }

  // A launcher that is given an argument and never names %1 (nor shifts
  // another into its place) passes nothing on to the program it starts.
  void CheckArguments(const std::vector<const BatchStart*>& file, const BatchFacts& facts) {
    if (facts.uses_first_argument || facts.shifts) return;
    for (const BatchStart* start : file) {
      if (start->arguments.empty()) continue;
      sink_({Kind::kArgumentNotPassed, file[0]->dos_name, 0, file[0]->dos_name, file[0]->host_path,
             "line " + std::to_string(start->by_line) + " of " + Shown(start->by_file) +
                 " starts it with " + Shown(start->arguments) +
                 ", but none of its lines passes %1 on"});
      return;
    }
  }

  const std::string& lord_dir_;
  uint64_t count_ = 0;
  const FindingSink sink_;
  std::vector<BatchStart> starts_;
};

bool IsAbsoluteDirectory(const std::string& dir) {
  return dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/');
}

}  // namespace

std::string LordPlaceOf(const std::string& lord_dir) {
  if (IsAbsoluteDirectory(lord_dir)) return lord_dir;
  std::string host;
  if (dosfiles::ResolveDosPath(lord_dir.empty() ? "." : lord_dir, dosfiles::PathUse::kExisting,
                               &host) != 0)
    return "";
  return dosfiles::HostToDosPath(host);
}

uint64_t CheckSetUp(const std::string& lord_dir, const FindingSink& sink) {
  const ScopedNameCache cache;
  return SetUpCheck(lord_dir, sink).Run();
}

}  // namespace setupcheck
