/*
 * Runs byte strings through ShellReader by way of a real file and compares the lines that come
 * out. ReadAll writes the bytes to a temporary directory, reads until Next returns false, and
 * gathers the texts and the numbers of the joined lines for the tests to compare.
 */
#include "setupcheck/shell_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace setupcheck {
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

struct Read {
  std::vector<std::string> lines;
  std::vector<uint64_t> joined;  // lines where a CR alone was dropped
};

Read ReadAll(const std::string& bytes) {
  ScopedTempDir dir;
  WriteFileBytes(dir.Path("X.BAT"), bytes);
  const int fd = ::open(dir.Path("X.BAT").c_str(), O_RDONLY);
  // The files here are under 64 KB and their true size is given, so the block has room for the
  // whole of each.
  ShellReader reader(fd, "X.BAT", static_cast<off_t>(bytes.size()));
  Read read;
  ShellLine line;
  while (reader.Next(&line)) {
    read.lines.push_back(line.text);
    if (line.lone_cr) read.joined.push_back(line.number);
  }
  ::close(fd);
  return read;
}

// As DOSBox 0.74-3's shell ran these files (a probe program showed the
// arguments each line gave it).
TEST(ShellReaderTest, LinesAsDosboxReadsThem) {
  struct Row {
    const char* what;
    // A std::string with its own length, since one row holds a NUL byte, at which a plain C string
    // would end.
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<uint64_t> joined;
  } const rows[] = {
      {"CR LF", "a.exe 1\r\nb.exe 2\r\n", {"a.exe 1", "b.exe 2"}, {}},
      {"LF alone", "a.exe 1\nb.exe 2\n", {"a.exe 1", "b.exe 2"}, {}},
      {"CR alone joins", "a.exe %1\rb.exe 2\r", {"a.exe %1b.exe 2"}, {1}},
      {"reading goes on past a Ctrl-Z",
       "a.exe 1\r\n\x1a"
       "b.exe 2\r\n",
       {"a.exe 1", "b.exe 2"},
       {}},
      {"control characters go but tab, escape and backspace",
       std::string("a.exe c\x01"
                   "d\0e\x07"
                   "f\tg\x1bh\x08i\r\n",
                   20),
       {"a.exe cdef\tg\x1bh\x08i"},
       {}},
      {"a last line without a line end", "a.exe 1\r\nb.exe", {"a.exe 1", "b.exe"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadAll(row.bytes);
    EXPECT_EQ(read.lines, row.lines);
    EXPECT_EQ(read.joined, row.joined);
  }
}

TEST(ShellReaderTest, ALineKeepsItsFirst4094Characters) {
  // 4 + 4089 is 4093 characters, so Q is the 4094th and the last one kept; the R in the second
  // line is the first to be dropped.
  const std::string head = "rem " + std::string(4089, 'x');
  const Read read = ReadAll(head + "Q\r\n" + head + "QR\r\nnext\r\n");
  ASSERT_EQ(read.lines.size(), 3u);
  EXPECT_EQ(read.lines[0], head + "Q");
  EXPECT_EQ(read.lines[1], head + "Q");
  EXPECT_EQ(read.lines[2], "next");
}

}  // namespace
}  // namespace setupcheck
