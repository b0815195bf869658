#include "setupcheck/batch_check.h"

#include <optional>

#include "dosfiles/line_reader.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/name_lookup.h"

namespace setupcheck {

namespace {

// A batch file started without CALL, waiting to see whether a line after
// it does something: only then is it a finding.
struct Unreturned {
  uint64_t line = 0;
  std::string dos_name;
  std::string host_path;
  std::string fix;  // the line with CALL
};

class BatchWalk {
 public:
  BatchWalk(const BatchStart& start, const FindingSink& sink, const StartSink& started)
      : start_(start), place_(start.place), sink_(sink), started_(started) {}

  BatchFacts Walk() {
    dosfiles::LineReader reader;
    if (const runtime::Failure failure = reader.Open(start_.dos_name)) {
      Report(Kind::kUnreadable, 0, start_.dos_name, start_.host_path,
             "cannot be read: " + ShownHost(runtime::Reason(failure)));
      return facts_;
    }
    facts_.read = true;
    dosfiles::RawLine line;
    while (reader.Next(&line)) Line(line);
    if (reader.failure()) {
      Report(Kind::kUnreadable, line.number, start_.dos_name, start_.host_path,
             "cannot be read to its end: " + ShownHost(runtime::Reason(reader.failure())));
    }
    return facts_;
  }

 private:
  void Report(Kind kind, uint64_t line, std::string dos_name, std::string host_path,
              std::string message) {
    sink_({kind, start_.dos_name, line, std::move(dos_name), std::move(host_path),
           std::move(message)});
  }

  void Line(const dosfiles::RawLine& raw) {
    const BatchLine line = ParseBatchLine(raw.text);
    if (line.kind == BatchKind::kLabel) {
      dead_ = false;
      place_.Forget();  // a GOTO may come here from anywhere
      return;
    }
    if (line.kind == BatchKind::kNothing) return;
    if (UsesFirstArgument(raw.text)) facts_.uses_first_argument = true;
    if (line.kind == BatchKind::kShift) facts_.shifts = true;
    ReportUnreturned(raw.number);
    if (dead_) return;  // nothing before the next label runs
    switch (line.kind) {
      case BatchKind::kDriveChange:
        return DriveChange(raw.number, line.word[0]);
      case BatchKind::kChangeDir:
        return ChangeDirectory(raw.number, line.word);
      case BatchKind::kProgram:
      case BatchKind::kCall:
        return Start(raw, line);
      case BatchKind::kCondition:
        return Condition(line.rest);
      case BatchKind::kGoto:
        dead_ = true;
        return;
      default:
        return;
    }
  }

  void ReportUnreturned(uint64_t line) {
    if (!unreturned_) return;
    Report(Kind::kBatchWithoutCall, unreturned_->line, unreturned_->dos_name,
           unreturned_->host_path,
           "DOS never comes back from a batch file started without CALL, so line " +
               std::to_string(line) +
               " and the lines after it do not run once it has; write: " + Shown(unreturned_->fix));
    unreturned_.reset();
  }

  void DriveChange(uint64_t line, char letter) {
    const std::string root = std::string(1, letter) + ":\\";
    const Looked looked = LookAtName(root);
    if (looked.what == Looked::kDirectory) {
      place_.ChangeDrive(letter);
      return;
    }
    Report(Kind::kDriveNotMapped, line, root, looked.host_path,
           "DOS cannot change to it: " + looked.why);
  }

  void ChangeDirectory(uint64_t line, const std::string& target) {
    const bool names_drive = target.size() >= 2 && target[1] == ':';
    const char drive = names_drive ? target[0] : 0;
    if (target.empty() || (names_drive && target.size() == 2)) return;  // shows it
    const std::optional<std::string> absolute = place_.Absolute(target);
    if (!absolute || HoldsVariable(target) || target.find_first_of(" \t") != std::string::npos)
      return place_.ForgetDirectory(drive);
    std::string long_name, why;
    if (FindLongName(target, &long_name, &why)) {
      place_.ForgetDirectory(drive);
      Report(Kind::kLongName, line, *absolute, LookAtName(*absolute).host_path,
             Shown(long_name) + " " + why + ", and DOS knows only 8.3 names: it cannot reach it");
      return;
    }
    const Looked looked = LookAtName(*absolute);
    if (looked.what == Looked::kDirectory) return place_.ChangeDirectory(*absolute);
    Report(Kind::kDirectoryNotFound, line, *absolute, looked.host_path,
           "DOS cannot change to this directory: " + looked.why);
  }

  void Start(const dosfiles::RawLine& raw, const BatchLine& line) {
    if (line.word.empty()) return;
    const bool call = line.kind == BatchKind::kCall;
    const Program program = FindProgram(place_, line.word, false);
    switch (program.result) {
      case Program::kUnknown:
        if (call) place_.Forget();  // it may be a batch file that changes them
        return;
      case Program::kLongName:
        Report(Kind::kLongName, raw.number, program.dos_name, program.looked.host_path,
               program.why);
        return;
      case Program::kMissing:
        Report(Kind::kProgramNotFound, raw.number, program.dos_name, program.looked.host_path,
               program.looked.why);
        return;
      case Program::kFound:
        break;
    }
    if (!program.batch) return;
    if (started_) {
      started_({program.dos_name, program.looked.host_path, program.looked.device,
                program.looked.inode, place_, start_.dos_name, raw.number, line.rest});
    }
    // The lines after a batch file started without CALL never run, but they
    // would with the CALL the finding asks for: they are checked as after a
    // CALL, which may have changed every directory.
    place_.Forget();
    if (!call) {
      unreturned_ =
          Unreturned{raw.number, program.dos_name, program.looked.host_path, WithCall(raw.text)};
    }
  }

  // What the command of an IF or a FOR may change, it changes for all the
  // check knows: a batch file started without CALL there never comes back,
  // so the lines after it run only where it did not run.
  void Condition(const std::string& command) {
    const BatchKind kind = ParseBatchLine(command).kind;
    if (command.empty() || kind == BatchKind::kChangeDir || kind == BatchKind::kDriveChange ||
        kind == BatchKind::kCall || kind == BatchKind::kCondition)
      place_.Forget();
  }

  const BatchStart& start_;
  Place place_;
  const FindingSink& sink_;
  const StartSink& started_;
  BatchFacts facts_;
  bool dead_ = false;  // after a GOTO: no line runs before the next label
  std::optional<Unreturned> unreturned_;
};

}  // namespace

BatchFacts CheckBatchFile(const BatchStart& start, const FindingSink& sink,
                          const StartSink& started) {
  return BatchWalk(start, sink, started).Walk();
}

}  // namespace setupcheck
