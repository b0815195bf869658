// What the records of open text files (text_file.h) and their host side
// (host_text_stream.h) both speak of: the kind of opening, the outcome of a
// copy's commit, and the size of a read.
#ifndef QUOXCFG_DOSFILES_TEXT_KINDS_H_
#define QUOXCFG_DOSFILES_TEXT_KINDS_H_

#include <cstddef>

namespace dosfiles {

// How much of a file one read takes: lines and line ends that fall across
// such a block are the cases the reader must get right. Large reads cost
// fewer calls; the runs of ReadLineRun are at most a block.
inline constexpr size_t kReadBlockBytes = 1 << 20;
// For tests, to meet a block's end often in small files: files opened from
// now on are read in blocks of `bytes` (0 puts kReadBlockBytes back).
void SetReadBlockBytesForTesting(size_t bytes);

// What the open handler is asked to do; set by Reset, Rewrite, RewriteCopy
// and Append just before they call it.
enum class OpenRequest { kRead, kRewrite, kCopy, kAppend };

// What CommitCopy made of a copy (text_file.h says when each comes), and
// how many copies a source that keeps changing is given.
enum class CopyOutcome { kDone, kAgain, kMore };
inline constexpr int kMaxCopyPasses = 5;

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_TEXT_KINDS_H_
