// Whether two texts differ in their line ends alone, read as DOS reads
// lines (a line ends at CR LF, at CR alone or at LF alone): a file written
// on Linux and rewritten by the program differs from its old text in every
// line, and a diff of every line would hide that nothing else changed.
#ifndef QUOXCFG_CLI_LINE_ENDS_H_
#define QUOXCFG_CLI_LINE_ENDS_H_

#include <cstddef>
#include <optional>
#include <string>

#include "cli/text_source.h"

namespace cli {

// The ends a line may have, as bits of a set.
enum LineEnd : unsigned { kEndCrLf = 1, kEndLf = 2, kEndCr = 4, kEndNone = 8 };

struct LineEndChange {
  unsigned from = 0, to = 0;  // the ends the changed lines had, and have
  size_t lines = 0;           // the lines whose end changed
};

// How the line ends changed, when nothing else did; nullopt when the lines
// themselves differ (or a text could not be read). Only the parts
// [old_from, old_to) and [new_from, new_to) are compared: the caller knows
// the rest to be the same, and each part to begin after a line end.
std::optional<LineEndChange> OnlyLineEnds(const TextSource& old_text, off_t old_from, off_t old_to,
                                          const TextSource& new_text, off_t new_from, off_t new_to);

// "LF to CR LF, 12 lines".
std::string DescribeLineEnds(const LineEndChange& change);

}  // namespace cli

#endif  // QUOXCFG_CLI_LINE_ENDS_H_
