/*
 * Checks LineReader on real files in a temporary directory mapped as drive C. ReadAll writes the
 * given bytes, calls Next until it returns false, and gathers texts, ends, lengths and Ctrl-Z
 * results in one Read for comparison. Small rows cover line ends and marks, inputs longer than a
 * block cover refills, and the last test covers names that do not open.
 */
#include "dosfiles/line_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dosfiles/dos_path.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    InitDriveMap();
  }
  void TearDown() override {
    unsetenv("QUOXCFG_DRIVE_C");
    // Built again once the variable is gone, so that the map does not keep this test's directory.
    InitDriveMap();
  }

  struct Read {
    std::vector<std::string> lines;  // each text, then its end: "|crlf" ...
    std::vector<uint64_t> lengths;
    uint64_t ctrl_z_line = 0;
    uint64_t bytes_after_ctrl_z = 0;
  };
  Read ReadAll(const std::string& bytes) {
    WriteFileBytes(c_.Path("lord/3rdparty.dat"), bytes);
    LineReader reader;
    EXPECT_FALSE(reader.Open("C:\\LORD\\3RDPARTY.DAT"));
    Read read;
    RawLine line;
    // Indexed by the value of LineEnd: the order here must follow the enum's.
    static const char* const kEnds[] = {"|crlf", "|lf", "|cr", "|none"};
    while (reader.Next(&line)) {
      EXPECT_EQ(line.number, read.lines.size() + 1);
      read.lines.push_back(line.text + kEnds[static_cast<int>(line.end)]);
      read.lengths.push_back(line.length);
    }
    // Next returns false for a failed read as well as at the text's end; only failure() tells them
    // apart.
    EXPECT_FALSE(reader.failure());
    read.ctrl_z_line = reader.ctrl_z_line();
    read.bytes_after_ctrl_z = reader.bytes_after_ctrl_z();
    return read;
  }
  ScopedTempDir c_;
};

TEST_F(LineReaderTest, EachLineWithItsLineEndAndWhatFollowsACtrlZ) {
  using Lines = std::vector<std::string>;
  struct Row {
    const char* name;
    std::string bytes;
    Lines lines;
    uint64_t ctrl_z_line, bytes_after_ctrl_z;
  } const rows[] = {
      {"empty", "", {}, 0, 0},
      {"dos lines", "a\r\nb\r\n", {"a|crlf", "b|crlf"}, 0, 0},
      {"mixed ends", "a\nb\rc\r\n\r\nd", {"a|lf", "b|cr", "c|crlf", "|crlf", "d|none"}, 0, 0},
      {"cr cr lf", "a\r\r\n", {"a|cr", "|crlf"}, 0, 0},
      {"ctrl-z mark at the end", "a\r\n\x1a", {"a|crlf"}, 2, 0},
      {"ctrl-z padding", "a\r\n\x1a\x1a\x1a", {"a|crlf"}, 2, 0},
      {"ctrl-z inside a line", "a\r\nb\x1a", {"a|crlf", "b|none"}, 2, 0},
      {"text after a ctrl-z", "a\r\n\x1a\x1a\r\nhidden\r\n", {"a|crlf"}, 2, 11},
  };
  // In the last row one more Ctrl-Z, CR LF, six letters and CR LF follow the first mark: 1 + 2 + 6
  // + 2 = 11 bytes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Read read = ReadAll(row.bytes);
    EXPECT_EQ(read.lines, row.lines);
    EXPECT_EQ(read.ctrl_z_line, row.ctrl_z_line);
    EXPECT_EQ(read.bytes_after_ctrl_z, row.bytes_after_ctrl_z);
  }
}

// The reader takes the file a block at a time: a CR LF split between two
// blocks is one line end, a line longer than a block one line (of which it
// keeps the beginning, with the whole length), and a Ctrl-Z whose text
// comes a block later is still text after it.
TEST_F(LineReaderTest, LinesAndMarksAcrossBlocks) {
  // Must equal kBlockBytes, which is private to line_reader.cc: with another value the CR after
  // `first` would not be a block's last byte, and the split would go untested.
  const size_t block = 64 * 1024;
  const std::string first(block - 1, 'x');
  Read read = ReadAll(first + "\r\nnext\r\n");
  EXPECT_EQ(read.lines,
            (std::vector<std::string>{first.substr(0, kRawLineBytes) + "|crlf", "next|crlf"}));
  EXPECT_EQ(read.lengths, (std::vector<uint64_t>{block - 1, 4}));

  const std::string longer(3 * block + 5, 'y');
  read = ReadAll(longer + "\n");
  EXPECT_EQ(read.lines, std::vector<std::string>{longer.substr(0, kRawLineBytes) + "|lf"});
  EXPECT_EQ(read.lengths, std::vector<uint64_t>{longer.size()});

  const std::string padding(2 * block, '\x1a');
  read = ReadAll("a\r\n" + padding + "b");
  EXPECT_EQ(read.lines, std::vector<std::string>{"a|crlf"});
  EXPECT_EQ(read.ctrl_z_line, 2u);
  // The first Ctrl-Z is not counted but the final b is: 2 * block - 1 + 1.
  EXPECT_EQ(read.bytes_after_ctrl_z, padding.size());
}

TEST_F(LineReaderTest, ADirectoryOrAMissingNameIsNoFileToRead) {
  testing_support::MakeDirs(c_.Path("lord/MAINT.BAT"));
  LineReader directory;
  EXPECT_EQ(directory.Open("C:\\LORD\\MAINT.BAT").dos_error, kAccessDenied);
  LineReader missing;
  const Failure failure = missing.Open("C:\\LORD\\NOPE.BAT");
  EXPECT_EQ(failure.dos_error, kFileNotFound);
  EXPECT_EQ(failure.dos_name, "C:\\LORD\\NOPE.BAT");
  RawLine line;
  // Without a descriptor Fill returns false, so Next ends at once with no line.
  EXPECT_FALSE(missing.Next(&line));
}

}  // namespace
}  // namespace dosfiles
