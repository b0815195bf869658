// A batch file read as DOSBox 0.74-3's shell reads it: a line ends at a line
// feed only; a carriage return, a Ctrl-Z and every other control character
// but tab, escape and backspace are dropped (so a CR alone joins two lines,
// and reading goes on past a Ctrl-Z); a line keeps at most its first 4094
// characters. Reads by position, so that a GOTO can go back to a label; a
// file that fits in one block is read once, however often it is gone
// through. Memory: one block and one line, whatever the file holds.
#ifndef QUOXCFG_SETUPCHECK_SHELL_READER_H_
#define QUOXCFG_SETUPCHECK_SHELL_READER_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/failure.h"

namespace setupcheck {

struct ShellLine {
  std::string text;      // as the shell keeps it
  uint64_t number = 0;   // from 1, counted in line feeds
  uint64_t length = 0;   // the characters the shell would keep without the cut
  off_t next = 0;        // where the next line begins
  bool cut = false;      // characters after the first kShellLineBytes were dropped
  bool lone_cr = false;  // a carriage return not followed by a line feed was dropped
};

// The most a line keeps.
constexpr size_t kShellLineBytes = 4094;

class ShellReader {
 public:
  // Reads the open file `fd` (not taken over), of about `size` bytes (its
  // blocks are no larger than needed); `dos_name` names it in a failure.
  ShellReader(int fd, std::string dos_name, off_t size);
  ShellReader(const ShellReader&) = delete;
  ShellReader& operator=(const ShellReader&) = delete;

  // The next line into *line; false at the file's end or a failed read
  // (failure() says which).
  bool Next(ShellLine* line);
  // Goes on reading at `offset`, the start of line `number`.
  void Seek(off_t offset, uint64_t number);
  // True when the whole file is one block that holds no colon, no CR but
  // before a line feed, and no line too long to keep: nothing a first pass
  // for labels and odd line ends would find. Reads the first block.
  bool Plain();
  const runtime::Failure& failure() const { return failure_; }

 private:
  bool Fill();

  int fd_;
  std::string dos_name_;
  size_t block_bytes_;
  std::unique_ptr<char[]> block_;
  size_t pos_ = 0, end_ = 0;
  off_t block_offset_ = 0;  // of block_[0]
  off_t read_offset_ = -1;  // where the block in memory was read from, -1 for none
  size_t read_bytes_ = 0;   // how much was read there
  uint64_t number_ = 0;     // of the last line given
  bool at_end_ = false;
  runtime::Failure failure_;
};

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_SHELL_READER_H_
