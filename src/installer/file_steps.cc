/*
 * Each step here hands the result of every text-file operation to StopOnFailure, so callers
 * receive plain results and need no error path of their own. Some steps handle a whole file from
 * Assign to Close; the small ones work on a record that is already open, mainly inside the pass
 * given to RewriteThroughCopy. The caller's site is passed on explicitly at each call, because the
 * default argument would name a place in this code instead.
 */
#include "installer/file_steps.h"

#include "console/console.h"
#include "dosfiles/failures.h"
#include "dosfiles/shared_driver.h"

namespace installer::internal {

namespace df = dosfiles;

namespace {

// Returns the first failure rather than stopping on it, so that the calling step can raise it with
// its own site. An empty list writes nothing and counts as success.
runtime::Failure WriteLines(df::TextFileRecord& file, const Lines& lines) {
  for (const std::string& line : lines) {
    if (runtime::Failure failure = df::WriteLine(file, line)) return failure;
  }
  return {};
}

}  // namespace

// The steps go on after this call as if their operation had worked, so they rely on a filled
// failure never coming back from StopWith.
void StopOnFailure(runtime::Failure failure, CodeSite where) {
  if (failure) console::StopWith(std::move(failure), where);
}

void WriteFileAnew(df::TextFileRecord& file, std::string_view name, const Lines& lines,
                   std::string_view unended_last, CodeSite where) {
  df::Assign(file, name);
  StopOnFailure(df::Rewrite(file), where);
  StopOnFailure(WriteLines(file, lines), where);
  // Lines "A" and "B" with "C" as the unended text give A, CR LF, B, CR LF, C. Without unended
  // text the file ends with the line end of its last line.
  if (!unended_last.empty()) StopOnFailure(df::Write(file, unended_last), where);
  StopOnFailure(df::Close(file), where);
}

// The layer completes a last line without a line end first, so the first
// new line always stands on a line of its own.
void AppendLines(df::TextFileRecord& file, std::string_view name, const Lines& lines,
                 CodeSite where) {
  df::Assign(file, name);
  StopOnFailure(df::Append(file), where);
  StopOnFailure(WriteLines(file, lines), where);
  StopOnFailure(df::Close(file), where);
}

bool ReadLinesUntil(df::TextFileRecord& file, std::string_view name, const LineTest& stop,
                    bool* missing, CodeSite where) {
  df::Assign(file, name);
  runtime::Failure opened = df::Reset(file);
  if (missing != nullptr) {
    *missing = opened.dos_error == df::kFileNotFound;
    // Only "file not found" is forgiven, and only when the caller asked for it; other open errors
    // still stop the program. There is nothing to close on this way out.
    if (*missing) return false;
  }
  StopOnFailure(std::move(opened), where);
  // One buffer for the whole file: each line's beginning, however long the
  // line.
  std::string line;
  // The end is asked for only after a line has been read, so the test runs at least once, even on
  // an empty file.
  bool stopped = false;
  do {
    bool whole = false;
    StopOnFailure(df::ReadLineHead(file, &line, &whole), where);
    // The rest of a long line is skipped before the test, so the next read begins on a new line.
    // The test therefore judges a long line by its beginning alone.
    if (!whole) StopOnFailure(df::SkipLineRest(file), where);
    stopped = stop(line);
  } while (!stopped && !EndOf(file, where));
  StopOnFailure(df::Close(file), where);
  return stopped;
}

// The owner is asked of the record while it is still open, which is why Close comes last.
std::string ReadFirstLine(df::TextFileRecord& file, std::string_view name, uid_t* owner,
                          CodeSite where) {
  df::Assign(file, name);
  StopOnFailure(df::Reset(file), where);
  std::string line;
  bool whole = false;
  StopOnFailure(df::ReadLineHead(file, &line, &whole), where);
  // Nobody's, when it cannot be told: then no third user's directory is.
  if (!df::ReadFileOwner(file, owner)) *owner = static_cast<uid_t>(-1);
  StopOnFailure(df::Close(file), where);
  return line;
}

bool HoldsOurLine(df::TextFileRecord& file, std::string_view name, LordFile which, bool* missing,
                  CodeSite where) {
  // One object sees the lines in file order, held by reference in the test below, so whatever it
  // keeps from earlier lines counts for later ones. Kinds other than the launcher and the call let
  // the reading go on.
  OurLines lines(which);
  return ReadLinesUntil(
      file, name,
      [&lines](const std::string& line) {
        const OurLine what = lines.Next(line);
        return what == OurLine::kLauncher || what == OurLine::kCall;
      },
      missing, where);
}

void RewriteThroughCopy(std::string_view source, std::string_view copy, df::TextFileRecord& reader,
                        df::TextFileRecord& writer, bool line_by_line, const CopyPass& pass,
                        CodeSite where) {
  df::Assign(reader, source);
  StopOnFailure(df::Reset(reader), where);
  df::Assign(writer, copy);
  // Starting with kAgain makes the first round a fresh one. A run may go: kAgain, copy opened,
  // pass from the start; kMore, copy left open, pass continues; kDone. A pass that keeps notes
  // between lines must reset them when continuing is false and keep them when it is true.
  df::CopyOutcome outcome = df::CopyOutcome::kAgain;
  while (outcome != df::CopyOutcome::kDone) {
    const bool continuing = outcome == df::CopyOutcome::kMore;
    if (!continuing) StopOnFailure(df::RewriteCopy(writer, reader), where);
    pass(reader, writer, continuing);
    // At every moment one of the two is whole: the copy takes the source's
    // place in one step.
    StopOnFailure(df::CommitCopy(writer, reader, line_by_line, &outcome), where);
  }
  // The reader stays open through all rounds, as each commit needs it; the writer's last step is
  // CommitCopy, so it is not closed here.
  StopOnFailure(df::Close(reader), where);
}

bool ReadLineHeadOf(df::TextFileRecord& file, std::string* head, CodeSite where) {
  bool whole = false;
  StopOnFailure(df::ReadLineHead(file, head, &whole), where);
  return whole;
}

void SkipLineRestOf(df::TextFileRecord& file, CodeSite where) {
  StopOnFailure(df::SkipLineRest(file), where);
}

void CopyLineTo(df::TextFileRecord& from, df::TextFileRecord& to, std::string_view head,
                CodeSite where) {
  StopOnFailure(df::Write(to, head), where);
  // Head "AB" and parts "CD" and "E" come out as ABCDE with one CR LF. The loop reads at least
  // once, so this must not follow a ReadLineHeadOf that returned true: that line is used up, and
  // the next one would be joined to it.
  for (bool ended = false; !ended;) {
    std::string_view part;
    StopOnFailure(df::ReadLinePart(from, &part, &ended), where);
    StopOnFailure(df::Write(to, part), where);
  }
  StopOnFailure(df::Write(to, "\r\n"), where);
}

void WriteLineTo(df::TextFileRecord& file, std::string_view line, CodeSite where) {
  StopOnFailure(df::WriteLine(file, line), where);
}

std::string_view ReadRunOf(df::TextFileRecord& file, CodeSite where) {
  // The view owns no text; use it up, for example through WriteRunsTo, before reading from the
  // file again.
  std::string_view run;
  StopOnFailure(df::ReadLineRun(file, &run), where);
  return run;
}

void WriteRunsTo(df::TextFileRecord& file, std::span<const std::string_view> pieces,
                 CodeSite where) {
  StopOnFailure(df::WriteLineRuns(file, pieces), where);
}

bool FileIsThere(std::string_view name, CodeSite where) {
  bool there = false;
  StopOnFailure(df::FileIsThere(name, &there), where);
  return there;
}

bool EndOf(df::TextFileRecord& file, CodeSite where) {
  bool at_end = true;
  StopOnFailure(df::Eof(file, &at_end), where);
  return at_end;
}

void DeleteEntryNamed(std::string_view name, CodeSite where) {
  // A name that has no entry is no failure, so the step then returns as if it had deleted one.
  StopOnFailure(df::DeleteEntry(name), where);
}

void RefuseUnlessWritable(const Lines& names, CodeSite where) {
  // Stops at the first name that is refused. Pass all the files of a change in one call before the
  // first write, or a later refusal would leave the change half done.
  for (const std::string& name : names) StopOnFailure(df::CheckWritable(name), where);
}

void RefuseUnlessReplaceable(std::string_view name, CodeSite where) {
  StopOnFailure(df::CheckReplaceable(name), where);
}

}  // namespace installer::internal
