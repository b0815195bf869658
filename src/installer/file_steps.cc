#include "installer/file_steps.h"

#include "console/console.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/shared_driver.h"
#include "runtime/pending_error.h"

namespace installer::internal {

namespace df = dosfiles;

void WriteFileAnew(df::TextFileRecord& file, std::string_view name, const Lines& lines,
                   std::string_view unended_last, CodeSite where) {
  df::Assign(file, name);
  df::Rewrite(file);
  for (const std::string& line : lines) df::WriteLine(file, line);
  if (!unended_last.empty()) df::Write(file, unended_last);
  df::Close(file);
  console::CheckIo(where);
}

// The layer completes a last line without a line end first, so the first
// new line always stands on a line of its own.
void AppendLines(df::TextFileRecord& file, std::string_view name, const Lines& lines,
                 CodeSite where) {
  df::Assign(file, name);
  df::Append(file);
  for (const std::string& line : lines) df::WriteLine(file, line);
  df::Close(file);
  console::CheckIo(where);
}

bool ReadLinesUntil(df::TextFileRecord& file, std::string_view name, const LineTest& stop,
                    std::string* last_line, bool* missing, CodeSite where) {
  df::Assign(file, name);
  df::Reset(file);
  if (missing != nullptr) {
    *missing = runtime::PendingIoError() == df::kFileNotFound;
    if (*missing) {
      runtime::TakeIoError();
      return false;
    }
  }
  console::CheckIo(where);
  // One buffer for the whole file: each line's beginning, however long the
  // line.
  std::string line;
  bool stopped = false;
  do {
    if (!df::ReadLineHead(file, &line)) df::SkipLineRest(file);
    stopped = runtime::PendingIoError() == 0 && stop(line);
  } while (!stopped && !df::Eof(file));
  df::Close(file);
  console::CheckIo(where);
  if (last_line != nullptr) *last_line = std::move(line);
  return stopped;
}

std::string ReadFirstLine(df::TextFileRecord& file, std::string_view name, uid_t* owner,
                          CodeSite where) {
  df::Assign(file, name);
  df::Reset(file);
  console::CheckIo(where);
  std::string line;
  df::ReadLineHead(file, &line);
  // Nobody's, when it cannot be told: then no third user's directory is.
  if (!df::ReadFileOwner(file, owner)) *owner = static_cast<uid_t>(-1);
  df::Close(file);
  console::CheckIo(where);
  return line;
}

bool HoldsOurLine(df::TextFileRecord& file, std::string_view name, LordFile which,
                  std::string* last_line, bool* missing, CodeSite where) {
  OurLines lines(which);
  return ReadLinesUntil(
      file, name,
      [&lines](const std::string& line) {
        const OurLine what = lines.Next(line);
        return what == OurLine::kLauncher || what == OurLine::kCall;
      },
      last_line, missing, where);
}

void RewriteThroughCopy(std::string_view source, std::string_view copy, df::TextFileRecord& reader,
                        df::TextFileRecord& writer, bool line_by_line, const CopyPass& pass,
                        CodeSite where) {
  df::Assign(reader, source);
  df::Reset(reader);
  console::CheckIo(where);
  df::Assign(writer, copy);
  df::CopyOutcome outcome = df::CopyOutcome::kAgain;
  while (outcome != df::CopyOutcome::kDone) {
    const bool continuing = outcome == df::CopyOutcome::kMore;
    if (!continuing) {
      df::RewriteCopy(writer, reader);
      console::CheckIo(where);
    }
    pass(reader, writer, continuing);
    // At every moment one of the two is whole: the copy takes the source's
    // place in one step.
    outcome = df::CommitCopy(writer, reader, line_by_line);
    console::CheckIo(where);
  }
  df::Close(reader);
  console::CheckIo(where);
}

bool ReadLineHeadOf(df::TextFileRecord& file, std::string* head, CodeSite where) {
  const bool whole = df::ReadLineHead(file, head);
  console::CheckIo(where);
  return whole;
}

void SkipLineRestOf(df::TextFileRecord& file, CodeSite where) {
  df::SkipLineRest(file);
  console::CheckIo(where);
}

void CopyLineTo(df::TextFileRecord& from, df::TextFileRecord& to, std::string_view head,
                CodeSite where) {
  df::Write(to, head);
  for (bool ended = false; !ended;) {
    const std::string_view part = df::ReadLinePart(from, &ended);
    df::Write(to, part);
    console::CheckIo(where);
  }
  df::Write(to, "\r\n");
  console::CheckIo(where);
}

void WriteLineTo(df::TextFileRecord& file, std::string_view line, CodeSite where) {
  df::WriteLine(file, line);
  console::CheckIo(where);
}

std::string_view ReadRunOf(df::TextFileRecord& file, CodeSite where) {
  std::string_view run = df::ReadLineRun(file);
  console::CheckIo(where);
  return run;
}

void WriteRunsTo(df::TextFileRecord& file, std::span<const std::string_view> pieces,
                 CodeSite where) {
  df::WriteLineRuns(file, pieces);
  console::CheckIo(where);
}

bool FileIsThere(std::string_view name, CodeSite where) {
  const bool there = df::FileIsThere(name);
  console::CheckIo(where);
  return there;
}

void RefuseUnlessWritable(const Lines& names, CodeSite where) {
  for (const std::string& name : names) {
    df::CheckWritable(name);
    console::CheckIo(where);
  }
}

void RefuseUnlessReplaceable(std::string_view name, CodeSite where) {
  df::CheckReplaceable(name);
  console::CheckIo(where);
}

}  // namespace installer::internal
