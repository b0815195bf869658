// What the dry run prints of one file the command changed: a line with the
// file's DOS name and what happened to it, which patch passes over, then a
// unified diff (as `diff -u` prints it) whose headers name the host path
// relative to "/", so that `patch -p0` run in "/" applies it.
//
// Into a file or a pipe the diff holds the texts' exact bytes, for patch.
// On a terminal each line is shown as the screen shows it: every byte as
// its code page 437 glyph (so no control sequence of the game's files
// reaches the terminal), the line end left out, a very long line cut; and a
// file whose only change is its line ends gets its one line without the
// diff.
#ifndef QUOXCFG_CLI_DIFF_PRINTER_H_
#define QUOXCFG_CLI_DIFF_PRINTER_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "cli/line_diff.h"
#include "cli/text_source.h"

namespace cli {

enum class DiffForm { kExact, kOnTerminal };

// On a terminal, the bytes of a line shown before it is cut.
constexpr size_t kShownLineBytes = size_t{1} << 16;

struct ChangedFile {
  std::string dos_name;        // as messages show it
  std::string host_path;       // absolute
  const TextSource* old_text;  // nullptr: the command created the file
  const TextSource* new_text;  // nullptr: the command deleted it
};

// Prints the change to `out`, nothing when the texts are the same. False
// when a text could not be read.
bool PrintChange(std::FILE* out, DiffForm form, const ChangedFile& file,
                 const DiffLimits& limits = {});

// A host path as a diff header names it: relative to "/", and in double
// quotes with C escapes (as patch reads them) when it holds a blank, a quote,
// a backslash or anything that is no printable UTF-8.
std::string DiffHeaderName(const std::string& host_path);

}  // namespace cli

#endif  // QUOXCFG_CLI_DIFF_PRINTER_H_
