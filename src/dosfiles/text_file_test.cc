#include "dosfiles/text_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/runtime.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/io_faults.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// Fails the n-th call of one kind of host call, counted from when it is set.
IoOp g_fail_op;
uint64_t g_fail_index;
int g_fail_errno;
int FailNth(const IoCall& call) {
  return call.op == g_fail_op && call.op_index == g_fail_index ? g_fail_errno : 0;
}
void FailNthCall(IoOp op, uint64_t n, int error_number) {
  g_fail_op = op;
  g_fail_index = n;
  g_fail_errno = error_number;
  SetFaultHook(FailNth);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Drive C: is a fresh directory holding LORD\.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    InitDriveMap();
    testing_support::MakeDirs(c_.Path("LORD"));
    console::TakeIoError();
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    console::TakeIoError();
    unsetenv("QUOXCFG_DRIVE_C");
    InitDriveMap();
  }

  std::string Host(const std::string& name) { return c_.Path("LORD/" + name); }
  static std::string Dos(const std::string& name) { return "C:\\LORD\\" + name; }

  void WriteLines(void (*open)(TextFileRecord&), const std::string& name, const std::vector<std::string>& lines) {
    TextFileRecord file;
    Assign(file, Dos(name));
    open(file);
    for (const std::string& line : lines) WriteLine(file, line);
    Close(file);
  }

  std::vector<std::string> ReadAll(const std::string& name) {
    std::vector<std::string> lines;
    TextFileRecord file;
    Assign(file, Dos(name));
    Reset(file);
    std::string line = "stale";
    while (!Eof(file)) {
      ReadLine(file, &line);
      lines.push_back(line);
    }
    ReadLine(file, &line);  // past the end: an empty line and no error
    EXPECT_EQ(line, "");
    Close(file);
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
    EXPECT_EQ(console::PendingIoError(), 0) << row.label;
  }
}

TEST_F(TextFileTest, LinesAcrossAndBeyondTheReadBlockStayWhole) {
  const size_t block = 1 << 20;
  const std::string filler(block - 1, 'x');  // its CR ends one block, its LF starts the next
  const std::string huge(block * 2 + 17, 'h');
  WriteFileBytes(Host("BIG.TXT"), filler + "\r\nnext\r\n" + huge + "\rlast");
  EXPECT_EQ(ReadAll("BIG.TXT"), (Lines{filler, "next", huge, "last"}));
}

TEST_F(TextFileTest, RewriteReplacesTheFileWholeAndKeepsItsPermissions) {
  WriteFileBytes(Host("QUOX.BAT"), "old text that is longer than the new\r\n");
  chmod(Host("QUOX.BAT").c_str(), 0600);
  WriteLines(Rewrite, "quox.bat", {"@echo off", "", "Zembrel.EXE %1"});
  EXPECT_EQ(console::PendingIoError(), 0);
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
  ASSERT_TRUE(SetFaultList("chmod:1:EPERM"));
  WriteLines(Rewrite, "quox.bat", {"new"});
  SetFaultList("");
  umask(old_mask);
  EXPECT_EQ(console::PendingIoError(), 0);
  EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "new\r\n");
}

TEST_F(TextFileTest, ANewFileIsNamedInUpperCaseWithTheUsualPermissions) {
  mode_t old_mask = umask(022);
  WriteLines(Rewrite, "quoxcfg.cfg", {"C:\\LORD\\"});
  umask(old_mask);
  EXPECT_EQ(ReadFileBytes(Host("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ModeOf(Host("QUOXCFG.CFG")) & 07777, 0644u);
}

TEST_F(TextFileTest, AFailedRewriteLeavesTheOldFileAndNoTemporary) {
  struct Row {
    const char* label;
    IoOp op;
    int error_number;
    int dos_error;
  };
  const Row rows[] = {
      {"disk full", IoOp::kWrite, ENOSPC, 101},
      {"flush fails", IoOp::kFsync, EIO, 101},
      {"rename refused", IoOp::kRename, EACCES, 5},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("QUOX.BAT"), "original\r\n");
    FailNthCall(row.op, 1, row.error_number);
    WriteLines(Rewrite, "QUOX.BAT", {"new"});
    EXPECT_EQ(console::TakeIoError(), row.dos_error) << row.label;
    SetFaultHook(nullptr);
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
      {"Ctrl-Z inside the last line", "a\x1Ajunk", "a\r\n" + added},
      {"only a Ctrl-Z", "\x1A", added},
      {"Ctrl-Z 128 bytes from the end", "abc\x1A" + near_tail, "abc\r\n" + added},
      {"Ctrl-Z further back stays", "x\x1A" + far_tail + "\r\n", "x\x1A" + far_tail + "\r\n" + added},
  };
  for (const Row& row : rows) {
    WriteFileBytes(Host("LOGNOW.TXT"), row.before);
    WriteLines(Append, "LOGNOW.TXT", {"L1", "L2"});
    EXPECT_EQ(console::TakeIoError(), 0) << row.label;
    EXPECT_EQ(ReadFileBytes(Host("LOGNOW.TXT")), row.after) << row.label;
  }
}

TEST_F(TextFileTest, AnAppendThatWritesNothingLeavesTheFileAlone) {
  WriteFileBytes(Host("MAINT.BAT"), "x\x1A");
  WriteLines(Append, "MAINT.BAT", {});
  EXPECT_EQ(ReadFileBytes(Host("MAINT.BAT")), "x\x1A");
}

TEST_F(TextFileTest, AFailedAppendPutsTheFileBackAsItWas) {
  const std::string before = "line one\r\nno end\x1A\x1A";
  for (IoOp op : {IoOp::kTruncate, IoOp::kWrite, IoOp::kFsync}) {
    WriteFileBytes(Host("MAINT.BAT"), before);
    FailNthCall(op, 1, ENOSPC);
    WriteLines(Append, "MAINT.BAT", {"quox.bat /M"});
    EXPECT_EQ(console::TakeIoError(), 101) << IoOpName(op);
    SetFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(Host("MAINT.BAT")), before) << IoOpName(op);
  }
}

TEST_F(TextFileTest, RewriteTemporaryNeverWritesThroughAPlantedLink) {
  WriteFileBytes(c_.Path("victim"), "precious");
  ASSERT_EQ(symlink(c_.Path("victim").c_str(), Host("3RDPARTY.HOL").c_str()), 0);
  WriteLines(RewriteTemporary, "3rdparty.hol", {"copied"});
  EXPECT_EQ(console::PendingIoError(), 0);
  EXPECT_EQ(ReadFileBytes(c_.Path("victim")), "precious");
  EXPECT_TRUE(S_ISREG(ModeOf(Host("3RDPARTY.HOL"))));
  EXPECT_EQ(ReadFileBytes(Host("3RDPARTY.HOL")), "copied\r\n");
}

TEST_F(TextFileTest, ReplaceFileSwapsInTheCopyWithTheOriginalsPermissions) {
  WriteFileBytes(Host("Bar.txt"), "old\r\n");
  chmod(Host("Bar.txt").c_str(), 0640);
  WriteLines(RewriteTemporary, "BAR1.BAK", {"new"});
  ReplaceFile(Dos("BAR1.BAK"), Dos("BAR.TXT"));
  EXPECT_EQ(console::PendingIoError(), 0);
  EXPECT_EQ(ReadFileBytes(Host("Bar.txt")), "new\r\n");  // the operator's spelling stays
  EXPECT_EQ(ModeOf(Host("Bar.txt")) & 07777, 0640u);
  EXPECT_FALSE(FileExists(Host("BAR1.BAK")));
}

TEST_F(TextFileTest, AFailedReplaceKeepsTheOriginal) {
  WriteFileBytes(Host("Bar.txt"), "old\r\n");
  WriteFileBytes(Host("BAR1.BAK"), "new\r\n");
  FailNthCall(IoOp::kRename, 1, EIO);
  ReplaceFile(Dos("BAR1.BAK"), Dos("BAR.TXT"));
  EXPECT_EQ(console::TakeIoError(), 5);
  EXPECT_EQ(ReadFileBytes(Host("Bar.txt")), "old\r\n");

  // A temporary name that is a link is not renamed over the file.
  unlink(Host("BAR1.BAK").c_str());
  ASSERT_EQ(symlink("/etc/passwd", Host("BAR1.BAK").c_str()), 0);
  ReplaceFile(Dos("BAR1.BAK"), Dos("BAR.TXT"));
  EXPECT_NE(console::TakeIoError(), 0);
  EXPECT_EQ(ReadFileBytes(Host("Bar.txt")), "old\r\n");
}

TEST_F(TextFileTest, EraseAndRenameWorkByDosNames) {
  WriteFileBytes(Host("A.TXT"), "a");
  WriteFileBytes(Host("B.TXT"), "b");
  Rename(Dos("a.txt"), Dos("b.txt"));  // DOS never renames over a file
  EXPECT_EQ(console::TakeIoError(), 5);
  EXPECT_EQ(ReadFileBytes(Host("B.TXT")), "b");
  Rename(Dos("a.txt"), Dos("c.txt"));
  EXPECT_EQ(console::TakeIoError(), 0);
  EXPECT_EQ(ReadFileBytes(Host("C.TXT")), "a");
  Erase(Dos("c.txt"));
  EXPECT_EQ(console::TakeIoError(), 0);
  EXPECT_FALSE(FileExists(Host("C.TXT")));
  Erase(Dos("c.txt"));
  EXPECT_EQ(console::TakeIoError(), 2);
}

TEST_F(TextFileTest, MisuseAndFailedOpensLeaveTheirErrorNumbers) {
  TextFileRecord unassigned;
  Reset(unassigned);
  EXPECT_EQ(console::TakeIoError(), 102);

  TextFileRecord file;
  Assign(file, Dos("MISSING.TXT"));
  Reset(file);
  EXPECT_EQ(console::TakeIoError(), 2);
  EXPECT_EQ(file.mode, FileMode::kClosed);
  Close(file);
  EXPECT_EQ(console::TakeIoError(), 103);

  Assign(file, "C:\\NOWHERE\\FILE.TXT");
  Reset(file);
  EXPECT_EQ(console::TakeIoError(), 3);

  Assign(file, "C:\\LORD");
  Reset(file);
  EXPECT_EQ(console::TakeIoError(), 5);

  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0600), 0);
  Assign(file, Dos("PIPE"));
  Reset(file);  // must not wait for a writer
  EXPECT_EQ(console::TakeIoError(), 5);

  Assign(file, Dos("OUT.TXT"));
  Rewrite(file);
  std::string line;
  ReadLine(file, &line);
  EXPECT_EQ(console::TakeIoError(), 104);
  Close(file);
  Reset(file);
  Write(file, "x");
  EXPECT_EQ(console::TakeIoError(), 105);
  Close(file);
}

TEST_F(TextFileTest, NothingHappensWhileAnErrorIsPending) {
  console::SetIoError(2);
  TextFileRecord file;
  Assign(file, Dos("NEW.TXT"));
  Rewrite(file);
  WriteLine(file, "x");
  Close(file);
  Erase(Dos("NEW.TXT"));
  EXPECT_EQ(console::TakeIoError(), 2);
  EXPECT_FALSE(FileExists(Host("NEW.TXT")));
  EXPECT_FALSE(FileExists(Host("NEW.$$$")));
}

TEST_F(TextFileTest, AnUnclosedRewriteIsDroppedWithItsRecord) {
  WriteFileBytes(Host("QUOX.BAT"), "original\r\n");
  {
    TextFileRecord file;
    Assign(file, Dos("QUOX.BAT"));
    Rewrite(file);
    WriteLine(file, "half");
  }
  EXPECT_EQ(ReadFileBytes(Host("QUOX.BAT")), "original\r\n");
  EXPECT_FALSE(FileExists(Host("QUOX.$$$")));
}

}  // namespace
}  // namespace dosfiles
