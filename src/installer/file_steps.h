// The installer's file steps. Each opens, reads or writes and closes one
// file through the text-file layer, and stops the program with the run-time
// error when any operation of the step fails; the error names the caller's
// site, so the address of the stop still says which step it was. They are
// the one place where a failure becomes the run-time error stop.
#ifndef QUOXCFG_INSTALLER_FILE_STEPS_H_
#define QUOXCFG_INSTALLER_FILE_STEPS_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dosfiles/text_file.h"
#include "installer/module_lines.h"
#include "runtime/program_end.h"

namespace installer::internal {

using runtime::CodeSite;
using Lines = std::vector<std::string>;

// Writes `name` anew (through its temporary NAME.$$$) with `lines`, each
// ended by CR LF, and then `unended_last` without a line end.
void WriteFileAnew(dosfiles::TextFileRecord& file, std::string_view name, const Lines& lines,
                   std::string_view unended_last = {}, CodeSite where = CodeSite::current());

// Appends `lines` to `name`, all of them or none.
void AppendLines(dosfiles::TextFileRecord& file, std::string_view name, const Lines& lines,
                 CodeSite where = CodeSite::current());

// Reads `name` line by line until `stop` accepts one or the text ends, and
// says whether a line was accepted; `stop` sees each line's beginning, up to
// dosfiles::kLineHeadBytes of it, whatever its length (the rest is read
// past, never held). A missing file stops the program, unless `missing` is
// given: the file then reads as no lines and *missing is set.
using LineTest = std::function<bool(const std::string& line)>;
bool ReadLinesUntil(dosfiles::TextFileRecord& file, std::string_view name, const LineTest& stop,
                    bool* missing = nullptr, CodeSite where = CodeSite::current());

// Reads the first line of `name` (its beginning, as ReadLinesUntil keeps
// it) and the owner of the very file it came from: a name that another user
// swaps meanwhile cannot give the line of one file and the owner of another.
// A missing file stops the program.
std::string ReadFirstLine(dosfiles::TextFileRecord& file, std::string_view name, uid_t* owner,
                          CodeSite where = CodeSite::current());

// Reads `name`, LORD's `file`, until a line of ours begins (our entry's
// launcher, our call; module_lines.h) or the text ends, and says whether
// one did; *missing as for ReadLinesUntil.
bool HoldsOurLine(dosfiles::TextFileRecord& file, std::string_view name, LordFile which,
                  bool* missing = nullptr, CodeSite where = CodeSite::current());

// Replaces `source` with a copy that `pass` makes from its text: `pass`
// reads the source's lines from `reader` and writes the copy's to `writer`
// (opened on `copy`). When the source changes meanwhile (LORD or an editor
// writes it), `pass` runs again on the new text (`continuing` false: from
// its start). A `line_by_line` pass, whose every line depends only on the
// lines before it, may instead be asked to go on (`continuing` true) with
// text that another writer appended after the copy took the source's place;
// its lines are then appended. A source that keeps changing stops the
// program with error 5.
using CopyPass = std::function<void(dosfiles::TextFileRecord& reader,
                                    dosfiles::TextFileRecord& writer, bool continuing)>;
void RewriteThroughCopy(std::string_view source, std::string_view copy,
                        dosfiles::TextFileRecord& reader, dosfiles::TextFileRecord& writer,
                        bool line_by_line, const CopyPass& pass,
                        CodeSite where = CodeSite::current());

// Reads the beginning of the next line of a file a pass works on
// (dosfiles::ReadLineHead): true when that is the whole line; else the rest
// is for SkipLineRestOf or CopyLineRestTo.
bool ReadLineHeadOf(dosfiles::TextFileRecord& file, std::string* head,
                    CodeSite where = CodeSite::current());
void SkipLineRestOf(dosfiles::TextFileRecord& file, CodeSite where = CodeSite::current());
// Writes `head` to `to`, then the rest of the line `from` is reading, part
// by part, and ends it there with CR LF: a line of any length passes whole,
// in one block's memory.
void CopyLineTo(dosfiles::TextFileRecord& from, dosfiles::TextFileRecord& to,
                std::string_view head = {}, CodeSite where = CodeSite::current());
// Writes one line to a pass's copy.
void WriteLineTo(dosfiles::TextFileRecord& file, std::string_view line,
                 CodeSite where = CodeSite::current());
// The same for runs of whole lines (dosfiles::ReadLineRun, WriteLineRuns).
std::string_view ReadRunOf(dosfiles::TextFileRecord& file, CodeSite where = CodeSite::current());
void WriteRunsTo(dosfiles::TextFileRecord& file, std::span<const std::string_view> pieces,
                 CodeSite where = CodeSite::current());

// Whether the file `name` is there to be read (dosfiles::FileIsThere); a
// look that fails stops the program with the run-time error.
bool FileIsThere(std::string_view name, CodeSite where = CodeSite::current());

// Whether a file a pass reads has ended (dosfiles::Eof).
bool EndOf(dosfiles::TextFileRecord& file, CodeSite where = CodeSite::current());

// Deletes the entry `name` (dosfiles::DeleteEntry); one that cannot be
// deleted stops the program.
void DeleteEntryNamed(std::string_view name, CodeSite where = CodeSite::current());

// The run-time error stop for `failure` of a step the caller made itself
// (a lock, a refusal of its own); nothing when it is empty.
void StopOnFailure(runtime::Failure failure, CodeSite where = CodeSite::current());

// Stops the program, before anything changes, when one of `names` may not be
// written (a read-only file, a link that is not followed).
void RefuseUnlessWritable(const Lines& names, CodeSite where = CodeSite::current());
// The same for a file that will be replaced by a copy of its text: this
// user must also be able to see whether another program still writes it.
void RefuseUnlessReplaceable(std::string_view name, CodeSite where = CodeSite::current());

}  // namespace installer::internal

#endif  // QUOXCFG_INSTALLER_FILE_STEPS_H_
