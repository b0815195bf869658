#include "setupcheck/program_search.h"

#include "setupcheck/batch_line.h"
#include "setupcheck/finding.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

// The extensions the shell runs, in the order it tries them for a name
// typed without one.
constexpr const char* kRunExtensions[] = {".COM", ".EXE", ".BAT"};

// Commands of other DOS shells that DOSBox 0.74-3's has not.
constexpr const char* kMissingCommands[] = {"FOR", "BREAK",  "CTTY",   "DATE", "TIME",
                                            "VOL", "PROMPT", "VERIFY", "CHCP", "TRUENAME"};

bool HasDrive(std::string_view word) { return word.size() >= 2 && word[1] == ':'; }

// The last name of a word: after its last \, / or drive.
std::string_view LastName(std::string_view word) {
  if (HasDrive(word)) word.remove_prefix(2);
  const size_t separator = word.find_last_of("\\/");
  return separator == std::string_view::npos ? word : word.substr(separator + 1);
}

enum class Typed { kNone, kRuns, kNot };

// What the extension typed says: none, one DOS runs, or another.
Typed ExtensionOf(std::string_view word) {
  const std::string_view last = LastName(word);
  const size_t dot = last.find('.');
  if (dot == std::string_view::npos || last == "." || last == "..") return Typed::kNone;
  const std::string extension = textutil::UpperString(last.substr(dot));
  for (const char* runs : kRunExtensions) {
    if (extension == runs) return Typed::kRuns;
  }
  return Typed::kNot;
}

bool IsBatch(std::string_view dos_name) {
  return dos_name.size() >= 4 &&
         textutil::UpperString(dos_name.substr(dos_name.size() - 4)) == ".BAT";
}

// Looks for the program in one place: the name as typed, or with each
// extension the shell tries. True when found; else *missed (when given)
// says why, of the first look.
bool SearchIn(DosView& view, const std::string& absolute, Typed typed, Program* program,
              Looked* missed) {
  static const std::vector<const char*> kTyped = {""};
  static const std::vector<const char*> kTried(std::begin(kRunExtensions),
                                               std::end(kRunExtensions));
  Looked looked = view.LookFirst(absolute, typed == Typed::kRuns ? kTyped : kTried);
  if (looked.what == Looked::kFile) {
    program->result = Program::kFound;
    program->dos_name = looked.dos_name;
    program->batch = IsBatch(looked.dos_name);
    program->looked = std::move(looked);
    return true;
  }
  if (missed != nullptr) *missed = std::move(looked);
  return false;
}

std::string WhyMissing(const Looked& missed, const std::string& absolute, Typed typed) {
  if (typed != Typed::kNone || missed.why != "it is not there") return missed.why;
  return "none of " + ShownCut(absolute) + ".COM, .EXE and .BAT is there";
}

// The places a name without a drive is looked for after the current
// directory: each directory of the PATH, in order.
Program SearchPath(DosView& view, const ShellState& state, std::string_view word, Typed typed,
                   Program program, const Looked& missed) {
  const std::string here = WhyMissing(missed, program.dos_name, typed);
  if (!state.path()) {
    program.result = Program::kCannotTell;
    program.why = here + ", and the check does not know DOS's PATH, where it may be";
    return program;
  }
  const std::string& path = *state.path();
  size_t start = 0;
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != ';') continue;
    const std::string entry = path.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const Absolute in = state.AbsoluteOf(entry + "\\" + std::string(word));
    if (in.result == Absolute::kUnknown) {
      program.result = Program::kCannotTell;
      program.why = here + ", and " + in.why + " to look in " + ShownCut(entry) + " on the PATH";
      return program;
    }
    if (in.result == Absolute::kKnown && SearchIn(view, in.name, typed, &program, nullptr))
      return program;
  }
  program.result = Program::kMissing;
  program.looked = missed;
  program.why = here;
  program.on_path =
      path.empty() ? ", and the PATH is empty" : ", nor on the PATH (" + ShownCut(path) + ")";
  return program;
}

}  // namespace

const char* MissingCommandOf(std::string_view word) {
  for (const char* command : kMissingCommands) {
    if (textutil::UpperString(word) == command) return command;
  }
  return nullptr;
}

Program FindProgram(DosView& view, const ShellState& state, std::string_view word) {
  Program program;
  if (HoldsMark(word)) {
    program.why = "the name holds a variable or an argument, whose text is known only as it runs";
    return program;
  }
  const Typed typed = ExtensionOf(word);
  const Absolute here = state.AbsoluteOf(word);
  program.dos_name = here.result == Absolute::kKnown ? here.name : std::string(word);
  if (typed == Typed::kNot) {
    program.result = Program::kNoProgram;
    program.why =
        "DOS runs only .COM, .EXE and .BAT files, so it does not start " + ShownCut(LastName(word));
    return program;
  }
  if (here.result != Absolute::kKnown) {
    program.result = here.result == Absolute::kNoName ? Program::kMissing : Program::kCannotTell;
    program.why = here.why;
    return program;
  }
  Looked missed;
  if (SearchIn(view, here.name, typed, &program, &missed)) return program;
  program.looked = missed;
  if (missed.what == Looked::kUnseen) {
    program.why = missed.why;
    return program;
  }
  if (missed.long_name) {
    program.result = Program::kLongName;
    program.why = missed.why;
    return program;
  }
  if (HasDrive(word)) {
    program.result = Program::kMissing;
    program.why = WhyMissing(missed, program.dos_name, typed);
    return program;
  }
  return SearchPath(view, state, word, typed, std::move(program), missed);
}

}  // namespace setupcheck
