/*
 * Follows a DOS batch file as DOSBox's shell would run it, without running it, and reports what
 * would go wrong. A ShellState (drives, directories, PATH, the argument's place) passes from line
 * to line; a handler returns the state to go on with, or nothing when this way through the file
 * ends. Labels are scanned first; then the file is followed from the top, and GOTOs queue their
 * labels with the states merged there until no merge brings news. Batch files it starts are
 * followed through Shell::Run.
 */
#include "setupcheck/batch_check.h"

#include <unordered_map>
#include <vector>

#include "host/host_calls.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/shell_reader.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

// GOTOs are followed to this many labels of a file; a file of the game's
// may hold any number.
constexpr size_t kMostLabels = 1 << 16;
// IFs and CALLs inside one another on one line.
constexpr int kMostNesting = 32;

// kUnknown makes If follow both ways. A doubt must not be rounded to kFalse, or the command's
// findings and its changes to the state would be lost.
enum class Truth { kFalse, kTrue, kUnknown };

// DOS's devices, which EXIST finds in every directory.
bool IsDevice(std::string_view name) {
  // The extension does not count: NUL.TXT is NUL. The name must be the last part of a path,
  // without its directory.
  const std::string upper = textutil::UpperString(name.substr(0, name.find('.')));
  static constexpr const char* kDevices[] = {"NUL",  "CON",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                             "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (const char* device : kDevices) {
    if (upper == device) return true;
  }
  return false;
}

// Which word of a command's arguments holds the set-up's argument, as the
// batch file started gets it (%1 for the first), or kNoArgument.
int ArgumentPosition(std::string_view arguments) {
  // With the mark written as M, "/S A=M" has the words /S, A and M, so the answer is 3. A mark in
  // the middle of a word gives that word's place.
  int word = 0;
  bool in_word = false;
  for (char c : arguments) {
    const bool blank = c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
    if (!blank && !in_word) ++word;
    in_word = !blank;
    if (c == kArgumentMark) return word;
  }
  return ShellState::kNoArgument;
}

// A word of an expanded line as messages show it.
std::string Said(std::string_view text) { return ShownCut(Unmarked(text)); }

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// One walk of one file: the members gather what it learns, so an object is good for a single Run.
// It holds references to the shell, the file and the entry state, and a watch pointer that may be
// null; what they refer to must outlive it.
class BatchWalk {
 public:
  BatchWalk(Shell& shell, const Looked& file, const ShellState& entry, RunMode mode, Watch* watch)
      : shell_(shell), file_(file), entry_(entry), mode_(mode), watch_(watch) {}

  WalkFacts Run();

 private:
  struct Label {
    uint64_t number;
    off_t next;
  };
  // What is known at a label that ways lead to. Version 0 means that none has come yet, and each
  // change of the state raises it. When followed equals version, the lines after the label have
  // been walked with this state and have nothing new to tell.
  struct Join {
    ShellState state;
    off_t next = 0;  // the line after the label's
    uint32_t version = 0;
    uint32_t followed = 0;  // the version followed on
  };
  // The version is the one at the time of queueing, so that Run can tell an entry which a later
  // merge has overtaken.
  struct Resume {
    uint64_t label;  // the label line's number
    uint32_t version;
  };

  void ScanLabels(ShellReader& reader);
  void FollowFrom(off_t offset, uint64_t number, ShellState state);
  bool JoinAt(const ShellLine& line, ShellState* state);
  void Jump(const Label& label, const ShellState& state);
  void Exit(const ShellState& state);
  void Leave(uint64_t line, const std::string& why);

  std::optional<ShellState> Line(const ShellLine& line, ShellState state);
  std::optional<ShellState> Command(const BatchLine& command, const ShellLine& line,
                                    ShellState state, int depth);
  std::optional<ShellState> DriveChange(const std::string& word, uint64_t line, ShellState state);
  std::optional<ShellState> ChangeDirectory(const std::string& target, uint64_t line,
                                            ShellState state);
  std::optional<ShellState> Goto(const std::string& label, uint64_t line, ShellState state);
  std::optional<ShellState> If(const Condition& condition, const ShellLine& line, ShellState state,
                               int depth);
  Truth Evaluate(const Condition& condition, const ShellState& state);
  Truth Exists(const std::string& name, const ShellState& state);
  std::optional<ShellState> Start(const BatchLine& command, const ShellLine& line, ShellState state,
                                  bool call);
  void NoteArgument(const BatchLine& command, const Program& program);
  std::optional<ShellState> Unfound(const BatchLine& command, const Program& program, uint64_t line,
                                    ShellState state);
  std::optional<ShellState> OnDriveZ(const BatchLine& command, const Program& program,
                                     const ShellLine& line, ShellState state);
  std::optional<ShellState> CommandC(const std::string& line_text, const ShellLine& line,
                                     ShellState state);
  std::optional<ShellState> StartBatch(const BatchLine& command, const Program& program,
                                       const ShellLine& line, ShellState state, bool call,
                                       bool command_c);
  void ReportUnreturned(const ShellLine& line, const Program& program, bool call);
  uint64_t NextDoingLine(const ShellLine& after);

  void Report(Kind kind, uint64_t line, std::string dos_name, std::string host_path,
              std::string message);
  void Note(uint64_t line, std::string message) {
    Report(Kind::kNote, line, "", "", std::move(message));
  }

  Shell& shell_;
  const Looked& file_;
  // Must stand after file_, which it is made from: members are initialised in the order of their
  // declaration.
  const std::string file_host_ = file_.Host();
  const ShellState& entry_;
  const RunMode mode_;
  Watch* watch_;
  int fd_ = -1;
  // Both read fd_. ahead_ looks past a line for ReportUnreturned without moving reader_, which has
  // to go on from its own place when the start stood in an IF of unknown truth.
  std::unique_ptr<ShellReader> reader_, ahead_;
  // Filled by ScanLabels before any line is followed, and keyed by LabelKey; joins_ goes by the
  // label line's number and fills as ways arrive.
  std::unordered_map<std::string, Label> labels_;
  std::unordered_map<uint64_t, Join> joins_;
  std::vector<Resume> todo_;
  WalkFacts facts_;
};

WalkFacts BatchWalk::Run() {
  // Nothing is followed then: read is not set here and no exit state is recorded.
  if (const runtime::Failure failure = DosView::Open(file_, &fd_)) {
    Report(Kind::kUnreadable, 0, file_.dos_name, file_host_,
           "cannot be read: " + ShownHost(runtime::Reason(failure)));
    return facts_;
  }
  facts_.read = true;
  reader_ = std::make_unique<ShellReader>(fd_, file_.dos_name, file_.place.st.st_size);
  // Comes before any line is followed, since a GOTO may name a label further down.
  if (!reader_->Plain()) ScanLabels(*reader_);
  FollowFrom(0, 1, entry_);
  while (!todo_.empty()) {
    const Resume resume = todo_.back();
    todo_.pop_back();
    Join& join = joins_[resume.label];
    if (join.version != resume.version || join.followed == resume.version) continue;
    // Set before the walk, so that a way which runs down to this label again with nothing new ends
    // in JoinAt. The state below goes in as a copy, since such a way may merge into join.state
    // meanwhile.
    join.followed = resume.version;
    FollowFrom(join.next, resume.label + 1, join.state);
  }
  host::Close(fd_);  // only read: its close has nothing to report
  return facts_;
}

// The first pass: where each label is (the first of a name counts, as the
// shell searches from the top), and the lines the shell reads otherwise
// than they look.
void BatchWalk::ScanLabels(ShellReader& reader) {
  ShellLine line;
  uint64_t joined = 0, joined_first = 0, cut_first = 0;
  while (reader.Next(&line)) {
    if (line.lone_cr && joined++ == 0) joined_first = line.number;
    if (line.cut && cut_first == 0) cut_first = line.number;
    const std::optional<std::string> label = LabelOf(line.text);
    if (!label || label->empty()) continue;
    if (labels_.size() == kMostLabels) {
      Note(line.number, "the file holds more labels than the check follows GOTOs to");
      break;
    }
    labels_.try_emplace(LabelKey(*label), Label{line.number, line.next});
  }
  if (joined > 0) {
    std::string message = "line " + std::to_string(joined_first) +
                          " holds a CR alone: DOSBox's shell drops it and reads the text on both "
                          "sides as one line";
    if (joined > 1) message += " (and " + std::to_string(joined - 1) + " more such lines)";
    Report(Kind::kLineEnd, joined_first, file_.dos_name, file_host_, message);
  }
  if (cut_first != 0) {
    Note(cut_first, "DOSBox's shell reads only the first " + std::to_string(kShellLineBytes) +
                        " characters of this line");
  }
}

// Walks one way until a handler ends it, a label has nothing new, or the file is over. The number
// must be that of the line at the offset, since findings, labels and joins all go by it.
void BatchWalk::FollowFrom(off_t offset, uint64_t number, ShellState state) {
  reader_->Seek(offset, number);
  ShellLine line;
  while (reader_->Next(&line)) {
    // Set before the line is run, so that a jump away on the watched line itself is not noted as
    // what keeps DOS from it.
    if (watch_ && line.number == watch_->line) watch_->reached = true;
    std::optional<ShellState> after = Line(line, std::move(state));
    if (!after) return;
    state = std::move(*after);
    if (!JoinAt(line, &state)) return;
  }
  // Next returns false at the end and on a failed read alike. After a failure the state so far
  // still counts as an exit, so that the caller has one to go on with.
  if (reader_->failure()) {
    Report(Kind::kUnreadable, line.number, file_.dos_name, file_host_,
           "cannot be read to its end: " + ShownHost(runtime::Reason(reader_->failure())));
  }
  Exit(state);
}

// After a label line that a GOTO goes to: what every way here has in
// common. False when that was followed on already.
bool BatchWalk::JoinAt(const ShellLine& line, ShellState* state) {
  const std::optional<std::string> label = LabelOf(line.text);
  if (!label) return true;
  const auto it = labels_.find(LabelKey(*label));
  // A second label of the same name is no join: GOTOs go to the line noted in labels_, the first.
  if (it == labels_.end() || it->second.number != line.number) return true;
  Join& join = joins_[line.number];
  // The first way here came by falling through. version and followed both start at 1, as this walk
  // goes on by itself and nothing needs queueing.
  if (join.version == 0) {
    join = {*state, line.next, 1, 1};
    return true;
  }
  ShellState merged = join.state;
  merged.Merge(*state);
  if (merged == join.state) {
    // Nothing new, but a Jump may have queued this version without its having been followed yet.
    // Then this walk takes it over, and setting followed below makes Run pass over the queued
    // entry.
    if (join.followed == join.version) return false;
  } else {
    join.state = std::move(merged);
    ++join.version;
  }
  // The walk goes on with the merged state, not its own, so that the lines below are judged by
  // what holds for the ways that have come so far.
  join.followed = join.version;
  *state = join.state;
  return true;
}

// Queues the label only when this way changes what is known there. That is what ends loops: a GOTO
// back to a label with a state that merges to an equal one adds nothing.
void BatchWalk::Jump(const Label& label, const ShellState& state) {
  Join& join = joins_[label.number];
  if (join.version == 0) {
    join.state = state;
    join.next = label.next;
  } else {
    ShellState merged = join.state;
    merged.Merge(state);
    if (merged == join.state) return;
    join.state = std::move(merged);
  }
  ++join.version;
  todo_.push_back({label.number, join.version});
}

// A file can end in several places, so their states are merged into one. If no way reaches an end,
// exit stays empty.
void BatchWalk::Exit(const ShellState& state) {
  if (!facts_.exit) {
    facts_.exit = state;
  } else {
    facts_.exit->Merge(state);
  }
}

// DOS leaves the file at `line` on one way through it.
void BatchWalk::Leave(uint64_t line, const std::string& why) {
  if (!watch_ || watch_->reached || line >= watch_->line || line < watch_->blocker) return;
  watch_->blocker = line;
  watch_->why = why;
}

std::optional<ShellState> BatchWalk::Line(const ShellLine& line, ShellState state) {
  if (IsLabelLine(line.text)) return state;  // the shell skips it
  // Expanded once, with the state from before the line, so a command inside an IF sees the same
  // PATH and argument as the IF itself.
  const std::string expanded = ExpandLine(line.text, {state.argument(), state.path()});
  return Command(ParseBatchLine(expanded), line, std::move(state), 0);
}

std::optional<ShellState> BatchWalk::Command(const BatchLine& command, const ShellLine& line,
                                             ShellState state, int depth) {
  if (depth > kMostNesting) {
    Note(line.number, "the line nests more commands than the check follows");
    // A fresh ShellState stands for knowing nothing. The command that is not followed may have
    // changed anything, so keeping the old state would claim too much.
    return ShellState();
  }
  switch (command.kind) {
    case BatchKind::kDriveChange:
      return DriveChange(command.word, line.number, std::move(state));
    case BatchKind::kChangeDir:
      return ChangeDirectory(command.word, line.number, std::move(state));
    case BatchKind::kSetPath:
      // One unknown part makes the whole PATH unknown: a search of the known parts alone could
      // call a program missing that DOS would find.
      if (HoldsMark(command.rest))
        state.SetPath(std::nullopt);
      else
        state.SetPath(command.rest);
      return state;
    case BatchKind::kShift:
      // The set-up's argument moves down with the others: what was %2 is %1 after a SHIFT.
      if (state.argument() >= 0) state.SetArgument(state.argument() - 1);
      return state;
    case BatchKind::kGoto:
      return Goto(command.word, line.number, std::move(state));
    case BatchKind::kIf:
      return If(command.condition, line, std::move(state), depth);
    case BatchKind::kCall:
    case BatchKind::kLoadHigh: {
      // CALL and LOADHIGH wrap another command. Only CALL is passed on as a call, so a batch file
      // started by LOADHIGH is treated like one started without CALL. Commands other than programs
      // go round again one level deeper, which lets kMostNesting bound the recursion.
      const BatchLine called = ParseBatchLine(command.rest);
      if (called.kind != BatchKind::kProgram)
        return Command(called, line, std::move(state), depth + 1);
      return Start(called, line, std::move(state), command.kind == BatchKind::kCall);
    }
    case BatchKind::kProgram:
      return Start(command, line, std::move(state), false);
    case BatchKind::kNothing:
    case BatchKind::kInternal:
      break;
  }
  return state;
}

std::optional<ShellState> BatchWalk::DriveChange(const std::string& word, uint64_t line,
                                                 ShellState state) {
  const std::string root = word.substr(0, 2) + "\\";
  if (!IsDriveLetter(word[0])) {
    Report(Kind::kDriveNotMapped, line, root, "",
           "DOS cannot change to it: " + ShownCut(word.substr(0, 1)) + " is no drive letter");
    return state;
  }
  const Looked looked = shell_.view().Look(std::string(1, textutil::UpperChar(word[0])) + ":\\");
  if (looked.what == Looked::kDirectory) {
    state.ChangeDrive(word[0]);
    return state;
  }
  // The state stays as it was: after a failed change the shell runs the next line on the same
  // drive.
  Report(Kind::kDriveNotMapped, line, looked.dos_name, looked.Host(),
         "DOS cannot change to it: " + looked.why);
  return state;
}

std::optional<ShellState> BatchWalk::ChangeDirectory(const std::string& target, uint64_t line,
                                                     ShellState state) {
  if (target.empty() || (target.size() == 2 && target[1] == ':')) return state;  // shows it
  // 0 when the target names no drive. Where the target is in doubt, the letter is passed to
  // ForgetDirectory only if it is a real one: CD D:%X% gives D, CD %X% gives 0.
  const char drive = target.size() >= 2 && target[1] == ':' ? target[0] : 0;
  const Absolute absolute = state.AbsoluteOf(target);
  if (HoldsMark(target) || absolute.result == Absolute::kUnknown) {
    Note(line, "CD " + Said(target) + ": the check cannot tell where DOS goes: " +
                   (HoldsMark(target) ? "the name holds a variable or an argument" : absolute.why));
    state.ForgetDirectory(IsDriveLetter(drive) ? drive : 0);
    return state;
  }
  if (absolute.result == Absolute::kNoName) {
    Report(Kind::kDirectoryNotFound, line, target, "",
           "DOS cannot change to this directory: " + absolute.why);
    return state;
  }
  const Looked looked = shell_.view().Look(absolute.name);
  if (looked.what == Looked::kDirectory) {
    // Takes the full name from the look-up, not the target, which may be relative to the directory
    // being left.
    state.ChangeDirectory(looked.dos_name);
  } else if (looked.what == Looked::kUnseen) {
    Note(line, "CD " + Said(target) + ": " + looked.why);
    state.ForgetDirectory(IsDriveLetter(drive) ? drive : 0);
  } else {
    Report(looked.long_name ? Kind::kLongName : Kind::kDirectoryNotFound, line, absolute.name,
           looked.Host(),
           looked.long_name ? looked.why : "DOS cannot change to this directory: " + looked.why);
  }
  return state;
}

// A GOTO ends this way through the file in all cases but one: without a label, the shell goes on
// with the next line.
std::optional<ShellState> BatchWalk::Goto(const std::string& label, uint64_t line,
                                          ShellState state) {
  if (label.empty()) {
    Report(Kind::kLabelNotFound, line, "", "",
           "GOTO names no label: DOSBox's shell says \"No label supplied\" and goes on");
    return state;
  }
  if (HoldsMark(label)) {
    Note(line, "GOTO " + Said(label) + ": the label is known only as the line runs");
    Leave(line, "a GOTO to a label the check cannot tell");
    return std::nullopt;
  }
  const auto it = labels_.find(LabelKey(label));
  if (it == labels_.end()) {
    Report(
        Kind::kLabelNotFound, line, "", "",
        "there is no label " + Said(label) +
            " in this file: DOSBox's shell says \"Label not found\" and ends the batch file here");
    Leave(line, "a GOTO to a label that is not there");
    // The shell ends the file here, so this is a real exit and its state must reach the caller.
    Exit(state);
    return std::nullopt;
  }
  if (it->second.number < line)
    Leave(line, "a GOTO back to line " + std::to_string(it->second.number));
  else if (watch_ && it->second.number > watch_->line)
    Leave(line, "a GOTO past it");
  Jump(it->second, state);
  return std::nullopt;
}

Truth BatchWalk::Exists(const std::string& name, const ShellState& state) {
  if (HoldsMark(name) || name.find_first_of("*?") != std::string::npos) return Truth::kUnknown;
  if (name.ends_with('\\') || name.ends_with('/')) return Truth::kFalse;
  const size_t last = name.find_last_of("\\/:");
  // Asked before any look-up, so C:\GAME\NUL exists even when C:\GAME does not, and a bare NUL
  // does even when the current directory is unknown.
  if (IsDevice(last == std::string::npos ? name : name.substr(last + 1))) return Truth::kTrue;
  const Absolute absolute = state.AbsoluteOf(name);
  if (absolute.result == Absolute::kNoName) return Truth::kFalse;
  if (absolute.result == Absolute::kUnknown) return Truth::kUnknown;
  const Looked looked = shell_.view().Look(absolute.name);
  if (looked.what == Looked::kUnseen) return Truth::kUnknown;
  // A directory counts as there too; only a name that leads to nothing does not.
  return looked.what == Looked::kNothing ? Truth::kFalse : Truth::kTrue;
}

Truth BatchWalk::Evaluate(const Condition& condition, const ShellState& state) {
  // Stays so for a test that is neither EXIST nor a comparison, and for a comparison with a mark
  // in it. Known texts are compared exactly, case included.
  Truth truth = Truth::kUnknown;
  if (condition.test == Condition::kExist) {
    truth = Exists(condition.left, state);
  } else if (condition.test == Condition::kCompare && !HoldsMark(condition.left) &&
             !HoldsMark(condition.right)) {
    truth = condition.left == condition.right ? Truth::kTrue : Truth::kFalse;
  }
  // NOT turns a known answer round, but the opposite of unknown is still unknown.
  if (truth == Truth::kUnknown || !condition.negated) return truth;
  return truth == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
}

std::optional<ShellState> BatchWalk::If(const Condition& condition, const ShellLine& line,
                                        ShellState state, int depth) {
  if (condition.unreadable) {
    Report(Kind::kConditionNotRead, line.number, "", "",
           "DOSBox's shell cannot read this IF: it says \"The syntax of the command is "
           "incorrect\" and runs nothing");
    return state;
  }
  if (IsBlankText(condition.command)) return state;
  const Truth truth = Evaluate(condition, state);
  if (truth == Truth::kFalse) return state;
  // The state is copied, not moved, since the way past the IF needs it as it was.
  std::optional<ShellState> after =
      Command(ParseBatchLine(condition.command), line, state, depth + 1);
  if (truth == Truth::kTrue) return after;
  // From here on the truth is unknown and both ways count. In IF EXIST %X% GOTO END the GOTO has
  // queued its label and returned nothing, so the walk goes on past it with the old state;
  // otherwise the two states are merged.
  if (!after) return state;
  after->Merge(state);
  return after;
}

// A line that runs gives the set-up's argument to the program it names,
// whether that is there or not (what is not there has a finding of its own).
void BatchWalk::NoteArgument(const BatchLine& command, const Program& program) {
  if (!HoldsArgument(command.rest)) return;
  if (program.result == Program::kCannotTell)
    facts_.argument_unknown = true;
  else
    facts_.passes_argument = true;
}

std::optional<ShellState> BatchWalk::Start(const BatchLine& command, const ShellLine& line,
                                           ShellState state, bool call) {
  // Line has already skipped real labels, so a colon here stands after blanks or behind another
  // command such as an IF.
  if (command.word.starts_with(':')) {
    Report(Kind::kProgramNotFound, line.number, command.word, "",
           "a label's colon must stand in the line's first column: DOSBox's shell runs this "
           "line as a command, and there is no such program");
    return state;
  }
  const Program program = FindProgram(shell_.view(), state, command.word);
  NoteArgument(command, program);
  if (program.result != Program::kFound)
    return Unfound(command, program, line.number, std::move(state));
  if (program.looked.on_drive_z) return OnDriveZ(command, program, line, std::move(state));
  // A program that is not a batch file is not followed: drives, directories and PATH are taken to
  // stay as they are.
  if (!program.batch) return state;
  return StartBatch(command, program, line, std::move(state), call, mode_.command_c);
}

std::optional<ShellState> BatchWalk::Unfound(const BatchLine& command, const Program& program,
                                             uint64_t line, ShellState state) {
  const char* missing_command = MissingCommandOf(command.word);
  const std::string lacks = missing_command == nullptr ? ""
                                                       : std::string("DOSBox's shell has no ") +
                                                             missing_command + " command, and ";
  // Here it is certain that the program is not found, which makes it a finding, and the state goes
  // on unchanged. A mere doubt gets a note below instead.
  if (program.result != Program::kCannotTell) {
    Report(program.result == Program::kLongName ? Kind::kLongName : Kind::kProgramNotFound, line,
           program.dos_name, program.looked.Host(), lacks + program.why + program.on_path);
    return state;
  }
  Note(line, lacks + Said(command.word) + ": " + program.why);
  // Unless it is a program, it may be a batch file, which may change
  // anything, or end this one.
  const std::string upper = textutil::UpperString(command.word);
  if (upper.ends_with(".COM") || upper.ends_with(".EXE")) return state;
  ShellState unknown;
  // Whatever batch file this may start has arguments of its own, so the place of this file's
  // argument is still known.
  unknown.SetArgument(state.argument());
  return unknown;
}

// DOSBox's own programs: its shell runs the command after /C in a shell of
// its own; LOADFIX runs the program it names.
std::optional<ShellState> BatchWalk::OnDriveZ(const BatchLine& command, const Program& program,
                                              const ShellLine& line, ShellState state) {
  std::string_view rest = command.rest;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (program.dos_name == "Z:\\COMMAND.COM") {
    // What follows these two characters is handed on as a command line, so /C needs no blank after
    // it.
    if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'C' || rest[1] == 'c'))
      return CommandC(std::string(rest.substr(2)), line, std::move(state));
    Note(line.number, "DOSBox's shell started without /C waits for commands typed at it");
    return state;
  }
  if (program.dos_name == "Z:\\LOADFIX.COM") {
    while (rest.starts_with('-')) {
      // An option that ends the line gives npos, and remove_prefix may not go past the end, hence
      // the min. "-X GAME.EXE" becomes "GAME.EXE".
      rest.remove_prefix(std::min(rest.find_first_of(" \t"), rest.size()));
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    }
    const BatchLine loaded = ParseBatchLine(rest);
    if (loaded.kind == BatchKind::kProgram) {
      // The loaded program is looked up for a finding and for the argument it gets, but what it
      // does is not followed.
      const Program target = FindProgram(shell_.view(), state, loaded.word);
      NoteArgument(loaded, target);
      if (target.result != Program::kFound)
        return Unfound(loaded, target, line.number, std::move(state));
    }
    return state;
  }
  if (program.batch)
    Note(line.number, program.dos_name + " is DOSBox's own: the check does not follow it");
  return state;
}

// COMMAND /C: the command runs in a shell of its own, which leaves the
// drives and directories as it changed them but not its PATH.
std::optional<ShellState> BatchWalk::CommandC(const std::string& line_text, const ShellLine& line,
                                              ShellState state) {
  const BatchLine command = ParseBatchLine(line_text);
  const std::optional<std::string> path = state.path();
  std::optional<ShellState> after;
  if (command.kind == BatchKind::kProgram || command.kind == BatchKind::kCall) {
    const BatchLine started =
        command.kind == BatchKind::kCall ? ParseBatchLine(command.rest) : command;
    const Program program = started.kind == BatchKind::kProgram
                                ? FindProgram(shell_.view(), state, started.word)
                                : Program{};
    if (program.result == Program::kFound && program.batch && !program.looked.on_drive_z) {
      NoteArgument(started, program);
      // Passed as a call even when the word CALL is not there, since the batch file ends only the
      // inner shell and this file goes on. Through Command, a start without CALL would count as
      // the end of this file.
      after = StartBatch(started, program, line, state, true, true);
      if (after) after->SetPath(path);
      return after ? after : state;
    }
  }
  after = Command(command, line, state, 1);
  // An empty result ends the inner command alone: this file goes on with the state it had.
  if (!after) return state;
  after->SetPath(path);
  return after;
}

std::optional<ShellState> BatchWalk::StartBatch(const BatchLine& command, const Program& program,
                                                const ShellLine& line, ShellState state, bool call,
                                                bool command_c) {
  ShellState at = state;
  // Found in the marked text, because the started file counts %1 from its own command line, not
  // from this file's.
  int argument = ArgumentPosition(command.rest);
  // When the mode gives an argument, any words without the mark count as that argument too, and it
  // is placed at %1.
  if (argument == ShellState::kNoArgument && mode_.gives_argument && !IsBlankText(command.rest))
    argument = 1;
  at.SetArgument(argument);
  std::string arguments = Unmarked(command.rest);
  // Cuts leading blanks. For text of blanks alone, npos is brought down to the size and all of it
  // goes.
  arguments.erase(0, std::min(arguments.find_first_not_of(" \t"), arguments.size()));
  const Origin by{file_.dos_name, file_host_, line.number, std::move(arguments)};
  // gives_argument is false because it holds for the command lines of the file being walked, not
  // for those of the files it starts.
  std::optional<ShellState> exit =
      shell_.Run(program, at, {.command_c = command_c, .gives_argument = false}, by);
  // The started file had an argument place of its own, so this file's is put back; drives,
  // directories and PATH stay as that file left them.
  if (exit) exit->SetArgument(state.argument());
  // DOS comes back here only after a CALL outside a /C shell. Otherwise the end of the started
  // file is the end of this one, so its exit state becomes an exit here and this way stops.
  if (call && !mode_.command_c) return exit;
  ReportUnreturned(line, program, call);
  if (exit) Exit(*exit);
  return std::nullopt;
}

// The lines after a batch file started without CALL never run: DOS never
// comes back. A finding only when one of them would do something.
void BatchWalk::ReportUnreturned(const ShellLine& line, const Program& program, bool call) {
  // Noted before the early return below: the watched line is cut off whether or not there is a
  // finding to report.
  Leave(line.number, call ? "a CALL in a COMMAND /C shell" : kStartedWithoutCall);
  const uint64_t next = NextDoingLine(line);
  // 0 means that no later line does anything; real lines count from 1.
  if (next == 0) return;
  if (call) {
    Report(Kind::kEndsAfterCall, line.number, program.dos_name, program.looked.Host(),
           "DOSBox's COMMAND /C shell ends when the batch file called here ends, so line " +
               std::to_string(next) + " and the lines after it do not run");
    return;
  }
  Report(Kind::kBatchWithoutCall, line.number, program.dos_name, program.looked.Host(),
         "DOS never comes back from a batch file started without CALL, so line " +
             std::to_string(next) + " and the lines after it do not run once it has; write: " +
             ShownCut(WithCall(line.text)));
}

// The first line after `after` that does something: no blank line, REM or
// label.
uint64_t BatchWalk::NextDoingLine(const ShellLine& after) {
  // Made at first use and kept; each call then seeks to the line after the one it is asked about.
  if (!ahead_) ahead_ = std::make_unique<ShellReader>(fd_, file_.dos_name, file_.place.st.st_size);
  ahead_->Seek(after.next, after.number + 1);
  ShellLine line;
  while (ahead_->Next(&line)) {
    if (IsLabelLine(line.text)) continue;
    // Only the kind of the command matters, so the line is expanded with neither argument nor PATH
    // given.
    if (ParseBatchLine(ExpandLine(line.text, {})).kind != BatchKind::kNothing) return line.number;
  }
  return 0;
}

void BatchWalk::Report(Kind kind, uint64_t line, std::string dos_name, std::string host_path,
                       std::string message) {
  Finding finding{kind,
                  file_.dos_name,
                  line,
                  std::move(dos_name),
                  std::move(host_path),
                  std::move(message),
                  file_host_};
  shell_.Report(std::move(finding));
}

}  // namespace

WalkFacts WalkBatchFile(Shell& shell, const Looked& file, const ShellState& entry, RunMode mode,
                        Watch* watch) {
  // The walk lives for this one expression, so the references it holds to the arguments stay valid
  // throughout.
  return BatchWalk(shell, file, entry, mode, watch).Run();
}

}  // namespace setupcheck
