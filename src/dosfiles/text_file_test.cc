#include "dosfiles/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "dosfiles/dos_path.h"
#include "host/io_faults.h"
#include "open_descriptors.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// Fails the n-th call of one kind of host call, counted from when it is set.
host::IoOp g_fail_op;
uint64_t g_fail_index;
int g_fail_errno;
int FailNth(const host::IoCall& call) {
  return call.op == g_fail_op && call.op_index == g_fail_index ? g_fail_errno : 0;
}
void FailNthCall(host::IoOp op, uint64_t n, int error_number) {
  g_fail_op = op;
  g_fail_index = n;
  g_fail_errno = error_number;
  host::SetFaultHook(FailNth);
}

// Uses lstat so that a symbolic link reports itself and not its target; the link tests depend on
// that. A missing path gives 0. The file type bits are included, so permission checks mask with
// 07777.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

using testing_support::OpenDescriptors;

// Whether the text has ended; a failure of the test is a failure of the test.
bool AtEnd(TextFileRecord& file) {
  bool at_end = true;
  EXPECT_FALSE(Eof(file, &at_end));
  return at_end;
}

// Drive C: is a fresh directory holding LORD\.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    InitDriveMap();
    testing_support::MakeDirs(c_.Path("LORD"));
  }
  void TearDown() override {
    host::SetFaultHook(nullptr);
    unsetenv("QUOXCFG_DRIVE_C");
    InitDriveMap();
  }

  std::string Host(const std::string& name) { return c_.Path("LORD/" + name); }
  static std::string Dos(const std::string& name) { return "C:\\LORD\\" + name; }

  // Opens `name` with `open`, writes `lines` and closes it, as a file step
  // does: the first failure ends it, and is returned.
  Failure WriteLines(Failure (*open)(TextFileRecord&), const std::string& name,
                     const std::vector<std::string>& lines) {
    TextFileRecord file;
    Assign(file, Dos(name));
    if (Failure failure = open(file)) return failure;
    for (const std::string& line : lines) {
      if (Failure failure = WriteLine(file, line)) return failure;
    }
    return Close(file);
  }

  // Every line of `name`, read without a failure.
  std::vector<std::string> ReadAll(const std::string& name) {
    std::vector<std::string> lines;
    TextFileRecord file;
    Assign(file, Dos(name));
    EXPECT_FALSE(Reset(file));
    std::string line = "stale";
    while (!AtEnd(file)) {
      EXPECT_FALSE(ReadLine(file, &line));
      lines.push_back(line);
    }
    EXPECT_FALSE(ReadLine(file, &line));  // past the end: an empty line and no error
    EXPECT_EQ(line, "");
    EXPECT_FALSE(Close(file));
    return lines;
  }

  ScopedTempDir c_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, ReadingEndsLinesAtCrLfCrOrLfAndStopsAtCtrlZ) {
  struct Row {
    const char* label;
    std::string bytes;
    Lines lines;
  };
  const std::string long_line(300, 'w');
  const Row rows[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one", "two"}},
      {"CR only", "one\rtwo\r", {"one", "two"}},
      {"mixed", "one\rtwo\nthree\r\n\r\nfive", {"one", "two", "three", "", "five"}},
      {"LF CR is two ends", "one\n\rtwo", {"one", "", "two"}},
      {"Ctrl-Z ends the text", "one\r\ntwo\x1Athree\r\n", {"one", "two"}},
      {"Ctrl-Z first", "\x1Aone\r\n", {}},
      {"empty file", "", {}},
      {"one empty line", "\r\n", {""}},
      {"longer than 255", long_line + "\r\nshort\r\n", {long_line, "short"}},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("IN.TXT"), row.bytes);
    EXPECT_EQ(ReadAll("IN.TXT"), row.lines) << row.label;
  }
}

TEST_F(TextFileTest, LinesAcrossAndBeyondTheReadBlockStayWhole) {
  const size_t block = kReadBlockBytes;
  // The x's fill bytes 0 to block - 2, the CR is byte block - 1 and the LF is byte block. A reader
  // that forgot the CR at the block's edge would return an extra empty line before "next".
  const std::string filler(block - 1, 'x');  // its CR ends one block, its LF starts the next
  // Longer than two blocks, so the line has to be put together from at least three reads.
  const std::string huge(block * 2 + 17, 'h');
  WriteFileBytes(Host("BIG.TXT"), filler + "\r\nnext\r\n" + huge + "\rlast");
  EXPECT_EQ(ReadAll("BIG.TXT"), (Lines{filler, "next", huge, "last"}));
}

// Each line of `dos_name` as its parts of at most 5 bytes give it, read in
// blocks of `block` bytes; *largest gets the largest part.
Lines ReadInParts(const std::string& dos_name, size_t block, size_t* largest) {
  SetReadBlockBytesForTesting(block);
  TextFileRecord file;
  Assign(file, dos_name);
  EXPECT_FALSE(Reset(file));
  Lines read;
  *largest = 0;
  do {
    std::string line;
    for (bool ended = false; !ended;) {
      std::string_view part;
      EXPECT_FALSE(ReadLinePart(file, &part, &ended, 5));
      *largest = std::max(*largest, part.size());
      line += part;
    }
    read.push_back(line);
  } while (!AtEnd(file));
  EXPECT_FALSE(Close(file));
  SetReadBlockBytesForTesting(0);
  return read;
}

// Lines of any length come part by part, each at most a block and at most
// the size asked for, their line ends (CR at a block's end, LF in the next)
// and an end-of-text mark taken as ReadLine takes them.
TEST_F(TextFileTest, ALineIsReadInPartsThatJoinToIt) {
  WriteFileBytes(Host("P.TXT"), "ab\r\n" + std::string(23, 'h') + "\rcdefgh\r\n\nlast\x1amore");
  const Lines expected = {"ab", std::string(23, 'h'), "cdefgh", "", "last"};
  for (size_t block : {3, 7, 64}) {
    size_t largest = 0;
    EXPECT_EQ(ReadInParts(Dos("P.TXT"), block, &largest), expected) << "blocks of " << block;
    EXPECT_EQ(largest, std::min<size_t>(block, 5)) << "blocks of " << block;
  }
}

// The beginning of each line, whatever its length, and the next line as it
// is once the rest is read past.
TEST_F(TextFileTest, ALinesHeadIsItsBeginningAndTheRestIsReadPast) {
  WriteFileBytes(Host("H.TXT"), "short\r\n" + std::string(40, 'h') + "tail\r\nnext\n");
  SetReadBlockBytesForTesting(16);
  TextFileRecord file;
  Assign(file, Dos("H.TXT"));
  EXPECT_FALSE(Reset(file));
  std::string head;
  bool whole = false;
  EXPECT_FALSE(ReadLineHead(file, &head, &whole, 8));
  EXPECT_TRUE(whole);
  EXPECT_EQ(head, "short");
  EXPECT_FALSE(ReadLineHead(file, &head, &whole, 8));
  EXPECT_FALSE(whole);
  EXPECT_EQ(head, std::string(8, 'h'));
  EXPECT_FALSE(SkipLineRest(file));
  EXPECT_FALSE(ReadLineHead(file, &head, &whole, 8));
  EXPECT_TRUE(whole);
  EXPECT_EQ(head, "next");
  EXPECT_TRUE(AtEnd(file));
  EXPECT_FALSE(Close(file));
  SetReadBlockBytesForTesting(0);
}

// A pass that takes runs where it can: each run ("R:" and its text) and each
// line read alone ("L:") in order, in blocks of `block` bytes.
Lines ReadInRuns(const std::string& dos_name, size_t block) {
  SetReadBlockBytesForTesting(block);
  TextFileRecord file;
  Assign(file, dos_name);
  EXPECT_FALSE(Reset(file));
  Lines read;
  std::string line;
  do {
    std::string_view run;
    EXPECT_FALSE(ReadLineRun(file, &run));
    if (!run.empty()) {
      read.push_back("R:" + std::string(run));
      continue;
    }
    EXPECT_FALSE(ReadLine(file, &line));
    read.push_back("L:" + line);
  } while (!AtEnd(file));
  EXPECT_FALSE(Close(file));
  SetReadBlockBytesForTesting(0);
  return read;
}

TEST_F(TextFileTest, RunsOfPlainLinesStopWhereALineMustBeReadAlone) {
  const std::string sixteens = "0123456789abcd\r\n0123456789abcd\r\n0123456789abcd\r\n";
  struct Row {
    const char* label;
    size_t block;
    std::string bytes;
    Lines read;
  } rows[] = {
      {"CR LF lines", 0, "a\r\nb\r\n", {"R:a\r\nb\r\n"}},
      {"a last line without an end", 0, "a\r\nb", {"R:a\r\n", "L:b"}},
      {"a lone CR", 0, "a\r\nb\rc\r\n", {"R:a\r\n", "L:b", "R:c\r\n"}},
      {"a lone LF", 0, "a\r\nb\nc\r\n", {"R:a\r\n", "L:b", "R:c\r\n"}},
      {"an LF first", 0, "\na\r\n", {"L:", "R:a\r\n"}},
      {"LF CR is two ends", 0, "a\n\rb\r\n", {"L:a", "L:", "R:b\r\n"}},
      {"CR CR LF", 0, "a\r\r\nb\r\n", {"L:a", "R:\r\nb\r\n"}},
      {"Ctrl-Z ends the text",
       0,
       "a\r\nb\x1A"
       "c\r\n",
       {"R:a\r\n", "L:b"}},
      {"Ctrl-Z after a line end",
       0,
       "a\r\n\x1A"
       "b\r\n",
       {"R:a\r\n"}},
      {"an odd end after whole sixteens",
       0,
       sixteens + "x\ny\r\n",
       {"R:" + sixteens, "L:x", "R:y\r\n"}},
      {"a run ends with its block", 8, "ab\r\ncd\r\nef\r\n", {"R:ab\r\ncd\r\n", "R:ef\r\n"}},
      {"a line across blocks", 7, "ab\r\ncdef\r\ngh\r\n", {"R:ab\r\n", "L:cdef", "R:gh\r\n"}},
      {"CR LF across blocks", 4, "abc\r\nde\r\n", {"L:abc", "L:de"}},
      {"a run just after a CR LF across blocks", 4, "abc\r\nd\r\n", {"L:abc", "R:d\r\n"}},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("IN.TXT"), row.bytes);
    EXPECT_EQ(ReadInRuns(Dos("IN.TXT"), row.block), row.read) << row.label;
  }
}

TEST_F(TextFileTest, RewriteReplacesTheFileWholeAndKeepsItsPermissions) {
  WriteFileBytes(Host("QUOX.BAT"), "old text that is longer than the new\r\n");
  chmod(Host("QUOX.BAT").c_str(), 0600);
  EXPECT_FALSE(WriteLines(Rewrite, "quox.bat", {"@echo off", "", "Zembrel.EXE %1"}));
  EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "@echo off\r\n\r\nZembrel.EXE %1\r\n");
  EXPECT_EQ(ModeOf(Host("QUOX.BAT")) & 07777, 0600u);
  EXPECT_FALSE(FileExists(Host("QUOX.$$$")));
}

TEST_F(TextFileTest, ARewriteOnAFileSystemThatRefusesChmodStillWorks) {
  // FAT and some network mounts give every file the same permissions and
  // refuse to change them: nothing needs changing then.
  WriteFileBytes(Host("QUOX.BAT"), "old\r\n");
  chmod(Host("QUOX.BAT").c_str(), 0644);
  mode_t old_mask = umask(022);
  ASSERT_TRUE(host::SetFaultList("chmod:1:EPERM"));
  EXPECT_FALSE(WriteLines(Rewrite, "quox.bat", {"new"}));
  ASSERT_TRUE(host::SetFaultList(""));
  umask(old_mask);
  EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "new\r\n");
}

TEST_F(TextFileTest, ANewFileIsNamedInUpperCaseWithTheUsualPermissions) {
  mode_t old_mask = umask(022);
  EXPECT_FALSE(WriteLines(Rewrite, "quoxcfg.cfg", {"C:\\LORD\\"}));
  umask(old_mask);
  EXPECT_EQ(ReadFileBytes(Host("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ModeOf(Host("QUOXCFG.CFG")) & 07777, 0644u);
}

TEST_F(TextFileTest, AFailedRewriteLeavesTheOldFileAndNoTemporary) {
  struct Row {
    const char* label;
    host::IoOp op;
    int error_number;
    int dos_error;
  };
  const Row rows[] = {
      {"disk full", host::IoOp::kWrite, ENOSPC, 101},
      {"flush fails", host::IoOp::kFsync, EIO, 101},
      {"rename refused", host::IoOp::kRename, EACCES, 5},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("QUOX.BAT"), "original\r\n");
    FailNthCall(row.op, 1, row.error_number);
    EXPECT_EQ(WriteLines(Rewrite, "QUOX.BAT", {"new"}).dos_error, row.dos_error) << row.label;
    host::SetFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "original\r\n") << row.label;
    EXPECT_FALSE(FileExists(Host("QUOX.$$$"))) << row.label;
  }
}

TEST_F(TextFileTest, AppendCompletesTheLastLineAndReplacesAnEndMark) {
  struct Row {
    const char* label;
    std::string before;
    std::string after;
  };
  const std::string added = "L1\r\nL2\r\n";
  const std::string far_tail(200, 'y');
  const std::string near_tail(127, 'y');
  const Row rows[] = {
      {"empty file", "", added},
      {"ends in CR LF", "a\r\n", "a\r\n" + added},
      {"ends in LF", "a\n", "a\n" + added},
      {"no line end", "a", "a\r\n" + added},
      {"Ctrl-Z after a line", "a\r\n\x1A", "a\r\n" + added},
      {"only Ctrl-Zs after a line", "a\r\n\x1A\x1A\x1A", "a\r\n" + added},
      {"only a Ctrl-Z", "\x1A", added},
      // Text after a mark is another program's, which did not know of the
      // mark: it stays, and the mark that would hide it (and the new lines)
      // from DOS becomes a blank.
      {"text after a Ctrl-Z", "a\x1Ajunk", "a junk\r\n" + added},
      {"a line after a Ctrl-Z, more Ctrl-Zs after it",
       "a\r\n\x1A"
       "b\r\n\x1A\x1A",
       "a\r\n b\r\n" + added},
      {"Ctrl-Z 128 bytes from the end", "abc\x1A" + near_tail, "abc " + near_tail + "\r\n" + added},
      {"Ctrl-Z further back stays", "x\x1A" + far_tail + "\r\n",
       "x\x1A" + far_tail + "\r\n" + added},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("LOGNOW.TXT"), row.before);
    EXPECT_FALSE(WriteLines(Append, "LOGNOW.TXT", {"L1", "L2"})) << row.label;
    EXPECT_EQ(ReadFileBytes(Host("LOGNOW.TXT")), row.after) << row.label;
  }
}

TEST_F(TextFileTest, AnAppendThatWritesNothingLeavesTheFileAlone) {
  WriteFileBytes(Host("MAINT.BAT"), "x\x1A");
  EXPECT_FALSE(WriteLines(Append, "MAINT.BAT", {}));
  EXPECT_EQ(ReadFileBytes(Host("MAINT.BAT")), "x\x1A");
}

TEST_F(TextFileTest, AFailedAppendPutsTheFileBackAsItWas) {
  for (const std::string before : {"line one\r\nno end\x1A\x1A", "one\r\n\x1Alate\r\n\x1A"}) {
    for (host::IoOp op : {host::IoOp::kTruncate, host::IoOp::kWrite, host::IoOp::kFsync}) {
      WriteFileBytes(Host("MAINT.BAT"), before);
      FailNthCall(op, 1, ENOSPC);
      EXPECT_EQ(WriteLines(Append, "MAINT.BAT", {"quox.bat /M"}).dos_error, 101)
          << host::IoOpName(op);
      host::SetFaultHook(nullptr);
      EXPECT_EQ(ReadFileBytes(Host("MAINT.BAT")), before) << host::IoOpName(op);
    }
  }
}

// The source's lines upper-cased into the copy, made again as often as
// CommitCopy asks, as a file step makes it: the first failure ends it.
Failure CopyUpperCased(TextFileRecord& source, TextFileRecord& copy, int* passes) {
  if (Failure failure = Reset(source)) return failure;
  for (CopyOutcome outcome = CopyOutcome::kAgain; outcome != CopyOutcome::kDone;) {
    ++*passes;
    if (outcome == CopyOutcome::kAgain) {
      if (Failure failure = RewriteCopy(copy, source)) return failure;
    }
    for (bool at_end = false;;) {
      if (Failure failure = Eof(source, &at_end)) return failure;
      if (at_end) break;
      std::string line;
      if (Failure failure = ReadLine(source, &line)) return failure;
      for (char& ch : line) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      if (Failure failure = WriteLine(copy, line)) return failure;
    }
    if (Failure failure = CommitCopy(copy, source, true, &outcome)) return failure;
  }
  return Close(source);
}

// Replaces `name` through the copy `copy_name` with its lines upper-cased:
// how many passes it took, and how it failed.
struct CopyRun {
  int passes = 0;
  Failure failure;
};
CopyRun UpperCaseThroughCopy(const std::string& name, const std::string& copy_name) {
  TextFileRecord source, copy;
  Assign(source, "C:\\LORD\\" + name);
  Assign(copy, "C:\\LORD\\" + copy_name);
  CopyRun run;
  run.failure = CopyUpperCased(source, copy, &run.passes);
  return run;
}

TEST_F(TextFileTest, ACopyReplacesTheFileWithItsPermissionsAndNeverWritesThroughALink) {
  WriteFileBytes(Host("Bar.txt"), "old\r\n");
  chmod(Host("Bar.txt").c_str(), 0640);
  WriteFileBytes(c_.Path("victim"), "precious");
  ASSERT_EQ(symlink(c_.Path("victim").c_str(), Host("BAR1.BAK").c_str()), 0);
  const CopyRun run = UpperCaseThroughCopy("BAR.TXT", "BAR1.BAK");
  EXPECT_EQ(run.passes, 1);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(ReadFileBytes(Host("Bar.txt")), "OLD\r\n");  // the operator's spelling stays
  EXPECT_EQ(ModeOf(Host("Bar.txt")) & 07777, 0640u);
  EXPECT_FALSE(FileExists(Host("BAR1.BAK")));
  EXPECT_EQ(ReadFileBytes(c_.Path("victim")), "precious");
}

// Whatever call fails, and wherever: the original or the copy is in place,
// and every descriptor is closed, the original's too once it lost its name.
TEST_F(TextFileTest, AFailedCopyLeavesNoDescriptorOpen) {
  const int before = OpenDescriptors();
  for (int op = 0; op < host::kIoOpCount; ++op) {
    for (uint64_t n = 1; n <= 6; ++n) {
      WriteFileBytes(Host("Bar.txt"), "old\r\n");
      FailNthCall(static_cast<host::IoOp>(op), n, EIO);
      // Whether it fails or not, what is left is what counts here.
      static_cast<void>(UpperCaseThroughCopy("BAR.TXT", "BAR1.BAK"));
      host::SetFaultHook(nullptr);
      const std::string text = ReadFileBytes(Host("Bar.txt"));
      EXPECT_TRUE(text == "old\r\n" || text == "OLD\r\n")
          << host::IoOpName(static_cast<host::IoOp>(op)) << n;
      EXPECT_EQ(OpenDescriptors(), before)
          << host::IoOpName(static_cast<host::IoOp>(op)) << " " << n;
    }
  }
}

TEST_F(TextFileTest, AFailedCopyKeepsTheOriginalAndLeavesNoCopy) {
  for (host::IoOp op :
       {host::IoOp::kCreate, host::IoOp::kWrite, host::IoOp::kFsync, host::IoOp::kRename}) {
    WriteFileBytes(Host("Bar.txt"), "old\r\n");
    chmod(Host("Bar.txt").c_str(), 0640);
    FailNthCall(op, 1, EIO);
    EXPECT_TRUE(UpperCaseThroughCopy("BAR.TXT", "BAR1.BAK").failure) << host::IoOpName(op);
    host::SetFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(Host("Bar.txt")), "old\r\n") << host::IoOpName(op);
    EXPECT_FALSE(FileExists(Host("BAR1.BAK"))) << host::IoOpName(op);
  }
}

// Another writer (LORD) appends a line at the moment a given host call of
// the copy is made: before the copy's flush (so before the check of the
// original) or at the rename (after the check, so into the old file).
std::string g_writer_path;
host::IoOp g_writer_op;
int g_writer_times;
bool g_writer_rewrites = false;  // rewrites the file in place instead of appending
int WriterAppendsAt(const host::IoCall& call) {
  if (call.op == g_writer_op && g_writer_times > 0) {
    --g_writer_times;
    int fd = open(g_writer_path.c_str(), O_WRONLY | (g_writer_rewrites ? O_TRUNC : O_APPEND));
    EXPECT_EQ(write(fd, "game\r\n", 6), 6);
    close(fd);
  }
  return 0;
}

struct WriterRow {
  const char* label;
  host::IoOp at;
  int times;
  bool rewrites;
  int passes;
  int dos_error;
  std::string after;
};
const WriterRow kWriterRows[] = {
    {"appended before the check", host::IoOp::kFsync, 1, false, 2, 0, "LIST\r\nGAME\r\n"},
    // Into the old file: its new lines are carried over by appending.
    {"appended at the rename", host::IoOp::kRename, 1, false, 2, 0, "LIST\r\nGAME\r\n"},
    // The old file's new text is copied again from its start.
    {"rewritten at the rename", host::IoOp::kRename, 1, true, 2, 0, "GAME\r\n"},
    {"appended at every flush", host::IoOp::kFsync, 100, false, kMaxCopyPasses, 5, ""},
};

TEST_F(TextFileTest, ACopyIsMadeAgainWhenAnotherWriterChangesTheFile) {
  const int descriptors = OpenDescriptors();
  for (const WriterRow& row : kWriterRows) {
    WriteFileBytes(Host("3RDPARTY.DAT"), "list\r\n");
    g_writer_path = Host("3RDPARTY.DAT");
    g_writer_op = row.at;
    g_writer_times = row.times;
    g_writer_rewrites = row.rewrites;
    host::SetFaultHook(WriterAppendsAt);
    const CopyRun run = UpperCaseThroughCopy("3RDPARTY.DAT", "3RDPARTY.HOL");
    EXPECT_EQ(run.passes, row.passes) << row.label;
    host::SetFaultHook(nullptr);
    g_writer_rewrites = false;
    const std::string why = runtime::Explanation(run.failure);
    EXPECT_EQ(run.failure.dos_error, row.dos_error) << row.label;
    EXPECT_FALSE(FileExists(Host("3RDPARTY.HOL"))) << row.label;
    if (row.dos_error == 0) {
      EXPECT_EQ(ReadFileBytes(Host("3RDPARTY.DAT")), row.after) << row.label;
    } else {
      // Nothing was replaced: the writer's lines are all there.
      EXPECT_EQ(ReadFileBytes(Host("3RDPARTY.DAT")).substr(0, 12), "list\r\ngame\r\n") << row.label;
      EXPECT_EQ(
          why,
          "C:\\LORD\\3RDPARTY.DAT keeps changing while it is being rewritten: try again later");
    }
    // The files that lost their name, the original and copies of passes
    // before, are all let go of.
    EXPECT_EQ(OpenDescriptors(), descriptors) << row.label;
  }
}

// A writer that opens the file at the very moment the copy takes its place
// (the swap of the two names), writes, and still holds it when the wait
// for it ends: the file goes back to its name, with what it wrote, and
// what it writes later still lands in it.
int g_held_fd = -1;
int WriterHoldsAtTheSwap(const host::IoCall& call) {
  if (call.op == host::IoOp::kRename && g_held_fd < 0) {
    g_held_fd = open(g_writer_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(write(g_held_fd, "game\r\n", 6), 6);
  }
  return 0;
}

TEST_F(TextFileTest, AFileStillHeldForWritingAfterTheSwapIsPutBack) {
  WriteFileBytes(Host("3RDPARTY.DAT"), "list\r\n");
  const ino_t inode = [&] {
    struct stat st;
    return stat(Host("3RDPARTY.DAT").c_str(), &st) == 0 ? st.st_ino : 0;
  }();
  g_writer_path = Host("3RDPARTY.DAT");
  host::SetFaultHook(WriterHoldsAtTheSwap);
  const Failure failure = UpperCaseThroughCopy("3RDPARTY.DAT", "3RDPARTY.HOL").failure;
  host::SetFaultHook(nullptr);
  const std::string why = runtime::Explanation(failure);
  EXPECT_EQ(failure.dos_error, 5);
  EXPECT_NE(why.find("C:\\LORD\\3RDPARTY.DAT is still held open for writing by "),
            std::string::npos)
      << why;
  ASSERT_GE(g_held_fd, 0);
  EXPECT_EQ(write(g_held_fd, "late\r\n", 6), 6);
  close(g_held_fd);
  g_held_fd = -1;
  EXPECT_EQ(ReadFileBytes(Host("3RDPARTY.DAT")), "list\r\ngame\r\nlate\r\n");
  struct stat st;
  ASSERT_EQ(stat(Host("3RDPARTY.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_FALSE(FileExists(Host("3RDPARTY.HOL")));
}

TEST_F(TextFileTest, AppendsGoAfterWhatAnotherWriterAddedAndNeverCutIt) {
  struct Row {
    const char* label;
    host::IoOp at;
    int fail_errno;  // the host call `at` then fails with this
    std::string before;
    std::string after;
    int dos_error;
  } rows[] = {
      {"a line added before the write", host::IoOp::kWrite, 0, "news\r\n", "news\r\ngame\r\nL1\r\n",
       0},
      {"an end mark is not cut once the file moved, nor does it hide the lines", host::IoOp::kRead,
       0, "news\r\n\x1A", "news\r\n game\r\nL1\r\n", 0},
      {"a failed flush is not undone over the writer's line", host::IoOp::kFsync, EIO, "news\r\n",
       "news\r\nL1\r\ngame\r\n", 101},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("LOGNOW.TXT"), row.before);
    g_writer_path = Host("LOGNOW.TXT");
    g_writer_op = row.at;
    g_writer_times = 1;
    static int fail_errno;
    static host::IoOp fail_at;
    fail_errno = row.fail_errno;
    fail_at = row.at;
    host::SetFaultHook([](const host::IoCall& call) {
      WriterAppendsAt(call);
      return call.op == fail_at ? fail_errno : 0;
    });
    const Failure failure = WriteLines(Append, "LOGNOW.TXT", {"L1"});
    host::SetFaultHook(nullptr);
    EXPECT_EQ(failure.dos_error, row.dos_error) << row.label;
    EXPECT_EQ(ReadFileBytes(Host("LOGNOW.TXT")), row.after) << row.label;
  }
}

TEST_F(TextFileTest, ReadOnlyFilesAreNeitherReplacedNorAppendedTo) {
  for (const char* how : {"rewrite", "append", "copy"}) {
    WriteFileBytes(Host("3RDPARTY.DAT"), "list\r\n");
    chmod(Host("3RDPARTY.DAT").c_str(), 0444);  // no write bit: read-only even for root
    Failure failure;
    if (std::string(how) == "rewrite") failure = WriteLines(Rewrite, "3RDPARTY.DAT", {"new"});
    if (std::string(how) == "append") failure = WriteLines(Append, "3RDPARTY.DAT", {"new"});
    if (std::string(how) == "copy")
      failure = UpperCaseThroughCopy("3RDPARTY.DAT", "3RDPARTY.HOL").failure;
    EXPECT_EQ(runtime::Explanation(failure),
              "C:\\LORD\\3RDPARTY.DAT is read-only: it may not be written by this user")
        << how;
    EXPECT_EQ(failure.dos_error, 5) << how;
    EXPECT_EQ(ReadFileBytes(Host("3RDPARTY.DAT")), "list\r\n") << how;
    EXPECT_FALSE(FileExists(Host("3RDPARTY.HOL"))) << how;
    EXPECT_FALSE(FileExists(Host("3RDPARTY.$$$"))) << how;
  }
}

TEST_F(TextFileTest, ALinkIsFollowedToAFileThatIsWrittenInItsOwnDirectory) {
  testing_support::MakeDirs(c_.Path("SHARED"));
  WriteFileBytes(c_.Path("SHARED/MODULES.LST"), "shared\r\n");
  ASSERT_EQ(symlink("../SHARED/MODULES.LST", Host("3RDPARTY.DAT").c_str()), 0);
  const CopyRun run = UpperCaseThroughCopy("3RDPARTY.DAT", "3RDPARTY.HOL");
  EXPECT_EQ(run.passes, 1);
  EXPECT_FALSE(run.failure);
  EXPECT_FALSE(WriteLines(Append, "3RDPARTY.DAT", {"added"}));
  EXPECT_TRUE(S_ISLNK(ModeOf(Host("3RDPARTY.DAT"))));
  EXPECT_EQ(ReadFileBytes(c_.Path("SHARED/MODULES.LST")), "SHARED\r\nadded\r\n");
  EXPECT_FALSE(FileExists(c_.Path("SHARED/3RDPARTY.HOL")));
  EXPECT_FALSE(FileExists(Host("3RDPARTY.HOL")));

  // A rewrite through a link replaces its target too.
  ASSERT_EQ(symlink("../SHARED/LAUNCH.BAT", Host("QUOX.BAT").c_str()), 0);
  WriteFileBytes(c_.Path("SHARED/LAUNCH.BAT"), "old");
  EXPECT_FALSE(WriteLines(Rewrite, "QUOX.BAT", {"new"}));
  EXPECT_TRUE(S_ISLNK(ModeOf(Host("QUOX.BAT"))));
  EXPECT_EQ(ReadFileBytes(c_.Path("SHARED/LAUNCH.BAT")), "new\r\n");
}

TEST_F(TextFileTest, LinksThatLeadToNoFileAreRefused) {
  testing_support::MakeDirs(c_.Path("SHARED"));
  struct Row {
    const char* label;
    std::string target;
    std::string why;
  } rows[] = {
      {"to a directory", "../SHARED", "is a symbolic link to something that is not a file"},
      {"to nothing", "../SHARED/GONE.TXT", "is a symbolic link to a missing file"},
      {"a loop", "MAINT.BAT", "is a loop of symbolic links"},
  };
  for (const Row& row : rows) {
    unlink(Host("MAINT.BAT").c_str());
    ASSERT_EQ(symlink(row.target.c_str(), Host("MAINT.BAT").c_str()), 0);
    for (auto open : {Append, Rewrite}) {
      const Failure failure = WriteLines(open, "MAINT.BAT", {"call quox.bat /M"});
      EXPECT_EQ(runtime::Explanation(failure), "C:\\LORD\\MAINT.BAT " + row.why) << row.label;
      EXPECT_EQ(failure.dos_error, 5) << row.label;
    }
    EXPECT_FALSE(FileExists(c_.Path("SHARED/GONE.TXT"))) << row.label;
  }
}

TEST_F(TextFileTest, EraseAndRenameWorkByDosNames) {
  WriteFileBytes(Host("A.TXT"), "a");
  WriteFileBytes(Host("B.TXT"), "b");
  EXPECT_EQ(Rename(Dos("a.txt"), Dos("b.txt")).dos_error, 5);  // DOS never renames over a file
  EXPECT_EQ(ReadFileBytes(Host("B.TXT")), "b");
  EXPECT_FALSE(Rename(Dos("a.txt"), Dos("c.txt")));
  EXPECT_EQ(ReadFileBytes(Host("C.TXT")), "a");
  EXPECT_FALSE(Erase(Dos("c.txt")));
  EXPECT_FALSE(FileExists(Host("C.TXT")));
  EXPECT_EQ(Erase(Dos("c.txt")).dos_error, 2);
}

TEST_F(TextFileTest, MisuseAndFailedOpensGiveTheirErrorNumbers) {
  TextFileRecord unassigned;
  EXPECT_EQ(Reset(unassigned).dos_error, 102);

  TextFileRecord file;
  Assign(file, Dos("MISSING.TXT"));
  EXPECT_EQ(Reset(file).dos_error, 2);
  EXPECT_EQ(file.mode, FileMode::kClosed);
  EXPECT_EQ(Close(file).dos_error, 103);

  Assign(file, "C:\\NOWHERE\\FILE.TXT");
  EXPECT_EQ(Reset(file).dos_error, 3);

  Assign(file, "C:\\LORD");
  EXPECT_EQ(Reset(file).dos_error, 5);

  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0600), 0);
  Assign(file, Dos("PIPE"));
  EXPECT_EQ(Reset(file).dos_error, 5);  // must not wait for a writer

  Assign(file, Dos("OUT.TXT"));
  EXPECT_FALSE(Rewrite(file));
  std::string line;
  EXPECT_EQ(ReadLine(file, &line).dos_error, 104);
  EXPECT_FALSE(Close(file));
  EXPECT_FALSE(Reset(file));
  EXPECT_EQ(Write(file, "x").dos_error, 105);
  EXPECT_FALSE(Close(file));
}

// No failure outlives the operation that met it: the next step of another
// file goes ahead.
TEST_F(TextFileTest, AFailureStaysWithTheOperationThatMetIt) {
  TextFileRecord missing;
  Assign(missing, Dos("MISSING.TXT"));
  EXPECT_EQ(Reset(missing).dos_error, 2);
  EXPECT_FALSE(WriteLines(Rewrite, "NEW.TXT", {"x"}));
  EXPECT_EQ(ReadFileBytes(Host("NEW.TXT")), "x\r\n");
  EXPECT_FALSE(FileExists(Host("NEW.$$$")));
}

TEST_F(TextFileTest, AnUnclosedRewriteIsDroppedWithItsRecord) {
  WriteFileBytes(Host("QUOX.BAT"), "original\r\n");
  {
    TextFileRecord file;
    Assign(file, Dos("QUOX.BAT"));
    EXPECT_FALSE(Rewrite(file));
    EXPECT_FALSE(WriteLine(file, "half"));
  }
  EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "original\r\n");
  EXPECT_FALSE(FileExists(Host("QUOX.$$$")));
}

}  // namespace
}  // namespace dosfiles
