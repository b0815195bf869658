// Which lines of one text were removed and which added to make another: the
// edit script a unified diff prints. The lines both texts begin and end with
// are passed over by their bytes, a block at a time; only the lines between
// (and three on either side, for context) are compared as lines, by a hash
// of each, with the fewest removals and additions (Myers' algorithm). Where
// that would cost too much memory, they are all taken as removed and added:
// still a correct diff, only not the shortest.
#ifndef QUOXCFG_CLI_LINE_DIFF_H_
#define QUOXCFG_CLI_LINE_DIFF_H_

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "cli/text_source.h"

namespace cli {

// So many lines the diff prints before and after each change.
constexpr size_t kContextLines = 3;

struct EditRun {
  enum Kind { kSame, kRemoved, kAdded };
  Kind kind;
  size_t lines;
};

struct LineDiff {
  bool identical = false;
  bool failed = false;  // a text could not be read
  // The lines before the compared parts, the same in both texts.
  size_t first_line = 0;
  // Where the compared parts begin, in the old and the new text; each ends
  // where its text's lines after the last change (but for the context) begin.
  off_t old_from = 0, old_to = 0;
  off_t new_from = 0, new_to = 0;
  // Over the compared parts, in order; every change's removals before its
  // additions.
  std::vector<EditRun> runs;
};

struct DiffLimits {
  size_t max_lines = size_t{1} << 20;  // compared as lines, in each text
  size_t max_edits = 2000;             // removals and additions looked for
};

LineDiff DiffLines(const TextSource& old_text, const TextSource& new_text,
                   const DiffLimits& limits = {});

}  // namespace cli

#endif  // QUOXCFG_CLI_LINE_DIFF_H_
