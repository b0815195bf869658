// A reader of a text file's lines as they lie on disk, for a check that must
// say how each line ends and what stands after an end-of-text mark: the
// text-file layer (text_file.h) reads lines as DOS programs take them and
// hides both. The file is opened by its DOS name beneath the directories
// held open on its way (host_dir.h), read-only and without a lock, so that
// LORD and other writers go on as if nothing read it; nothing is written.
// Memory: one block and the beginning of the line being read, whatever the
// file's size and however long its lines.
#ifndef QUOXCFG_DOSFILES_LINE_READER_H_
#define QUOXCFG_DOSFILES_LINE_READER_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dosfiles/failures.h"

namespace dosfiles {

enum class LineEnd {
  kCrLf,
  kLf,    // a line feed alone
  kCr,    // a carriage return alone
  kNone,  // the text ended first: the file's end, or a Ctrl-Z
};

// What a line keeps of its text: a check looks at its beginning (a first
// word, a command), and a line of another user's file can be of any length.
constexpr size_t kRawLineBytes = 4096;

struct RawLine {
  std::string text;     // without its line end; its first kRawLineBytes bytes
  uint64_t length = 0;  // the whole line's, without its line end
  LineEnd end = LineEnd::kNone;
  uint64_t number = 0;  // from 1
};

class LineReader {
 public:
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the regular file `dos_name` leads to, links followed only under
  // the link rule (dos_path.h's OpenDosFile). The failure, empty on success.
  Failure Open(std::string_view dos_name);
  // The next line into *line; false when the text has ended (the file's
  // end, or a Ctrl-Z: what follows one is no text), or a read failed
  // (failure() says so). A Ctrl-Z ends the line it stands in; that line is
  // given when it holds something.
  bool Next(RawLine* line);
  // The failure of the last read; empty when the text simply ended.
  const Failure& failure() const { return failure_; }
  // Once the text has ended at a Ctrl-Z: the line it stands in, and how
  // many bytes follow it in the file when anything but more Ctrl-Zs does
  // (0 when only Ctrl-Zs, or nothing, follow).
  bool ended_at_ctrl_z() const { return ctrl_z_line_ != 0; }
  uint64_t ctrl_z_line() const { return ctrl_z_line_; }
  uint64_t bytes_after_ctrl_z() const { return bytes_after_ctrl_z_; }
  // Device and inode of the file opened: two names of one file have the same.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  bool Fill();
  void TakeCtrlZ();
  bool NextByte(char* c);

  int fd_ = -1;
  std::string dos_name_;
  std::unique_ptr<char[]> block_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  bool done_ = false;
  uint64_t lines_ = 0;
  off_t offset_ = 0;  // of the byte after the block
  uint64_t ctrl_z_line_ = 0;
  uint64_t bytes_after_ctrl_z_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  Failure failure_;
};

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_LINE_READER_H_
