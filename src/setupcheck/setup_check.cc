#include "setupcheck/setup_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dosfiles/dos_path.h"
#include "installer/module_files.h"
#include "setupcheck/batch_check.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/module_list_check.h"

namespace setupcheck {

namespace {

// Batch files started inside one another: DOS has no limit but memory, the
// check's stack has one.
constexpr size_t kMostDepth = 64;
// Batch files known by where they were followed from.
constexpr size_t kMostWalked = 1 << 15;
// The states one batch file is followed from. Files of the game's that
// start each other from ever new states (a PATH that grows at each level)
// would otherwise cost time and memory that double with every level.
constexpr uint32_t kMostWalksOfAFile = 64;
// Findings of batch files wait in memory for their file's turn. A file of
// the game's can hold one on every line of its millions: past this many in
// all, a file's further findings are left out, and a note says so.
constexpr size_t kMostWaitingFindings = 1 << 16;

// A batch file followed from one state, in one way of running it.
struct WalkKey {
  dev_t device;
  ino_t inode;
  uint32_t state;
  uint8_t mode;
  bool operator==(const WalkKey&) const = default;
};
struct WalkKeyHash {
  size_t operator()(const WalkKey& key) const {
    size_t hash = std::hash<uint64_t>()(key.inode) * 31 + std::hash<uint64_t>()(key.device);
    return (hash * 31 + key.state) * 4 + key.mode;
  }
};
struct Walked {
  int32_t exit = -1;  // the state it ends in, or -1 when it never does
};

class SetUp final : public Shell {
 public:
  SetUp(const std::string& lord_dir, const ShellSettings& settings, const FindingSink& sink)
      : lord_dir_(lord_dir), sink_(sink) {
    const std::string place = LordPlaceOf(lord_dir_);
    lord_ = place.empty() ? ShellState() : ShellState::In(place);
    lord_.SetPath(StartingPath(settings));
  }

  CheckCounts Run();
  Reach Reaching(uint64_t line);

  DosView& view() override { return view_; }
  void Report(Finding finding) override;
  std::optional<ShellState> Run(const Program& batch, const ShellState& at, RunMode mode,
                                const Origin& by) override;

 private:
  struct Bucket {
    std::vector<Finding> findings;
    std::set<std::tuple<Kind, uint64_t, std::string>> said;
    bool left_out = false;  // findings past kMostWaitingFindings
    std::string file, file_host;
  };

  Looked Maintenance();
  void Emit(const Finding& finding);
  uint32_t StateId(const ShellState& state);
  void CheckArgument(const Program& batch, const ShellState& at, const WalkFacts& facts,
                     const Origin& by);
  void NoteAt(const Origin& by, std::string message);
  void EmitBucket(Bucket& bucket);

  const std::string& lord_dir_;
  const FindingSink& sink_;
  std::string list_, list_key_;
  ShellState lord_;
  DosView view_;
  CheckCounts counts_;
  std::vector<Bucket> buckets_;
  std::unordered_map<std::string, size_t> bucket_of_;  // by the file's name key
  std::vector<ShellState> states_;
  std::unordered_map<std::string, uint32_t> state_ids_;
  uint32_t last_state_ = 0;
  std::unordered_map<WalkKey, Walked, WalkKeyHash> walked_;
  std::vector<std::pair<dev_t, ino_t>> running_;       // the batch files started and not ended
  std::map<std::pair<dev_t, ino_t>, uint32_t> walks_;  // how often each was followed
  size_t waiting_ = 0;                                 // findings in the buckets
  uint64_t watched_line_ = 0;                          // of MAINT.BAT: its findings are always kept
};

void SetUp::Emit(const Finding& finding) {
  if (finding.kind == Kind::kNote)
    ++counts_.notes;
  else
    ++counts_.findings;
  sink_(finding);
}

// The module list's findings go out as they come, in its line order; every
// batch file's wait for the end, so that each file's stand together.
void SetUp::Report(Finding finding) {
  if (finding.file == list_) return Emit(finding);
  const std::string key = NameKey(finding.file);
  if (key == list_key_) return Emit(finding);
  auto [it, added] = bucket_of_.try_emplace(key, buckets_.size());
  if (added) buckets_.emplace_back();
  Bucket& bucket = buckets_[it->second];
  auto said = std::make_tuple(finding.kind, finding.line, NameKey(finding.dos_name));
  if (bucket.said.count(said) != 0) return;
  if (bucket.file.empty()) {
    bucket.file = finding.file;
    bucket.file_host = finding.file_host;
  }
  if (waiting_ >= kMostWaitingFindings && finding.line != watched_line_) {
    bucket.left_out = true;
    return;
  }
  bucket.said.insert(std::move(said));
  bucket.findings.push_back(std::move(finding));
  ++waiting_;
}

void SetUp::EmitBucket(Bucket& bucket) {
  std::stable_sort(bucket.findings.begin(), bucket.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (const Finding& finding : bucket.findings) Emit(finding);
  if (!bucket.left_out) return;
  Emit({Kind::kNote, bucket.file, 0, "", "",
        "the check keeps at most " + std::to_string(kMostWaitingFindings) +
            " findings of batch files at once: further findings of this file are not shown",
        bucket.file_host});
}

// Most batch files start where the one before started: that state's id
// needs no key made.
uint32_t SetUp::StateId(const ShellState& state) {
  if (!states_.empty() && states_[last_state_] == state) return last_state_;
  const auto [it, added] = state_ids_.try_emplace(state.Key(), states_.size());
  if (added) states_.push_back(state);
  last_state_ = it->second;
  return it->second;
}

void SetUp::NoteAt(const Origin& by, std::string message) {
  Report({Kind::kNote, by.file, by.line, "", "", std::move(message), by.file_host});
}

std::optional<ShellState> SetUp::Run(const Program& batch, const ShellState& at, RunMode mode,
                                     const Origin& by) {
  const std::pair<dev_t, ino_t> file(batch.looked.place.st.st_dev, batch.looked.place.st.st_ino);
  if (std::find(running_.begin(), running_.end(), file) != running_.end()) {
    NoteAt(by, ShownCut(batch.dos_name) +
                   " is started again while it runs: the check follows it no further, so what "
                   "DOS stands in after this line is not known");
    return ShellState();
  }
  if (running_.size() == kMostDepth) {
    NoteAt(by, "batch files started inside one another " + std::to_string(kMostDepth) +
                   " deep: the check follows " + ShownCut(batch.dos_name) + " no further");
    return ShellState();
  }
  const WalkKey key{file.first, file.second, StateId(at),
                    static_cast<uint8_t>(mode.command_c * 2 + mode.gives_argument)};
  if (const auto it = walked_.find(key); it != walked_.end()) {
    if (it->second.exit < 0) return std::nullopt;
    return states_[static_cast<size_t>(it->second.exit)];
  }
  if (++walks_[file] > kMostWalksOfAFile) {
    NoteAt(by, ShownCut(batch.dos_name) + " is started from more than " +
                   std::to_string(kMostWalksOfAFile) +
                   " different states: the check follows it no further, so what DOS stands in "
                   "after this line is not known");
    return ShellState();
  }
  running_.push_back(file);
  WalkFacts facts = WalkBatchFile(*this, batch.looked, at, mode);
  running_.pop_back();
  // What a batch file that cannot be read leaves DOS in is not known.
  if (!facts.read) facts.exit = ShellState();
  // Memory stays flat: past this many, a batch file started again from
  // the same place is followed again (its findings are said once still).
  if (walked_.size() == kMostWalked) walked_.clear();
  walked_[key] = {facts.exit ? static_cast<int32_t>(StateId(*facts.exit)) : -1};
  CheckArgument(batch, at, facts, by);
  return facts.exit;
}

// A batch file given the set-up's argument whose lines never give it to a
// program passes nothing on to the module.
void SetUp::CheckArgument(const Program& batch, const ShellState& at, const WalkFacts& facts,
                          const Origin& by) {
  if (!facts.read || at.argument() < 1 || facts.passes_argument || facts.argument_unknown) return;
  Report({Kind::kArgumentNotPassed, batch.dos_name, 0, batch.dos_name, batch.looked.Host(),
          "line " + std::to_string(by.line) + " of " + ShownCut(by.file) + " starts it with " +
              ShownCut(by.arguments) + ", but no line that runs gives %" +
              std::to_string(at.argument()) + " to a program",
          batch.looked.Host()});
}

Looked SetUp::Maintenance() {
  const Absolute name = lord_.AbsoluteOf(installer::kMaintenanceName);
  if (name.result != Absolute::kKnown) return {};
  return view_.Look(name.name);
}

CheckCounts SetUp::Run() {
  list_ = lord_dir_ + installer::kModuleListName;
  list_key_ = NameKey(list_);
  const Looked maintenance = Maintenance();
  if (maintenance.what != Looked::kNothing) {
    bucket_of_.emplace(NameKey(maintenance.dos_name), 0);
    buckets_.emplace_back();
  }
  CheckModuleList(*this, list_, lord_);
  if (maintenance.what == Looked::kFile) {
    Program program;
    program.result = Program::kFound;
    program.dos_name = maintenance.dos_name;
    program.looked = maintenance;
    program.batch = true;
    Run(program, lord_, {.command_c = false, .gives_argument = true}, {});
  } else if (maintenance.what != Looked::kNothing) {
    Report({maintenance.what == Looked::kUnseen ? Kind::kNote : Kind::kUnreadable,
            maintenance.dos_name, 0, maintenance.dos_name, maintenance.Host(), maintenance.why,
            maintenance.Host()});
  }
  for (Bucket& bucket : buckets_) EmitBucket(bucket);
  return counts_;
}

Reach SetUp::Reaching(uint64_t line) {
  const Looked maintenance = Maintenance();
  if (maintenance.what != Looked::kFile) return {};
  Watch watch{line};
  watched_line_ = line;
  running_.emplace_back(maintenance.place.st.st_dev, maintenance.place.st.st_ino);
  WalkBatchFile(*this, maintenance, lord_, {.command_c = false, .gives_argument = true}, &watch);
  if (!watch.reached) return {false, watch.blocker, watch.why, std::nullopt};
  Reach reach{true, 0, "", std::nullopt};
  const auto bucket = bucket_of_.find(NameKey(maintenance.dos_name));
  if (bucket == bucket_of_.end()) return reach;
  for (const Finding& finding : buckets_[bucket->second].findings) {
    // A batch file of ours started without CALL still runs; what it keeps
    // from running is other lines'.
    if (finding.line == line && finding.kind != Kind::kNote &&
        finding.kind != Kind::kBatchWithoutCall) {
      reach.failure = finding;
      break;
    }
  }
  return reach;
}

bool IsAbsoluteDirectory(const std::string& dir) {
  return dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/');
}

}  // namespace

std::optional<std::string> StartingPath(const ShellSettings& settings) {
  std::optional<std::string> path = "Z:\\";
  for (const std::string& line : settings.autoexec) {
    const BatchLine command = ParseBatchLine(ExpandLine(line, {ShellState::kNoArgument, path}));
    if (command.kind != BatchKind::kSetPath) continue;
    if (HoldsMark(command.rest)) return std::nullopt;
    path = command.rest;
  }
  return path;
}

std::string LordPlaceOf(const std::string& lord_dir) {
  if (IsAbsoluteDirectory(lord_dir)) return lord_dir;
  std::string host;
  if (dosfiles::ResolveDosPath(lord_dir.empty() ? "." : lord_dir, dosfiles::PathUse::kExisting,
                               &host))
    return "";
  return dosfiles::HostToDosPath(host);
}

CheckCounts CheckSetUp(const std::string& lord_dir, const ShellSettings& settings,
                       const FindingSink& sink) {
  return SetUp(lord_dir, settings, sink).Run();
}

Reach MaintenanceReach(const std::string& lord_dir, const ShellSettings& settings, uint64_t line) {
  const FindingSink none = [](const Finding&) {};
  return SetUp(lord_dir, settings, none).Reaching(line);
}

}  // namespace setupcheck
