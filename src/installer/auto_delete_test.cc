/*
 * These tests run the auto deletion on real files under a temporary C drive, with the answer to
 * its question queued as key presses. The fixture plants a full set of module files before each
 * test, and RunAutoDelete turns the end of the program into a value, so a test can look at the
 * exit code, the screen text and what is left on disk together. Faults come from a hook on the
 * host's file calls, or from changing the planted file itself.
 */
#include "installer/auto_delete.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "host/io_faults.h"
#include "installer_fixture.h"

namespace installer_testing {
namespace {

// The names are spelled as they lie on disk, in mixed case, while the report shows names such as
// quox.dat in lower case. The deletion must therefore find a file whatever its case.
const char* const kModuleFiles[] = {
    "ZEMBREL.EXE",  "zembrel.doc", "FILE_ID.DIZ", "ZEMBREL1.DAT", "ZEMBREL2.DAT",
    "ZEMBREL3.DAT", "QUOXCFG.EXE", "QUOXCFG.CFG", "QUOX.DAT",
};

// The module's files beside the program, the launcher in C:\LORD\, and a
// same-named file in the working directory that belongs to someone else.
class AutoDeleteTest : public InstallerTest {
 protected:
  // The working directory is deliberately not the module's. A deletion that used the bare name
  // FILE_ID.DIZ instead of the full path would remove the file in ELSEWHERE and leave the module's
  // own.
  void SetUp() override {
    InstallerTest::SetUp();
    for (const char* name : kModuleFiles) WriteFileBytes(ModuleDir(name), name);
    WriteFileBytes(Lord("QUOX.BAT"), "@ECHO OFF");
    MakeDirs(temp().Path("C/ELSEWHERE"));
    WriteFileBytes(temp().Path("C/ELSEWHERE/FILE_ID.DIZ"), "not ours");
    ASSERT_TRUE(cwd_.ChangeTo(temp().Path("C/ELSEWHERE")));
    dosfiles::InitDriveMap();
    state().program_dir = "C:\\DOORS\\QUOX\\";
    state().host_dir = "C:\\LORD\\";
  }

  // Runs the auto deletion; nullopt when it returned to its caller.
  std::optional<runtime::ProgramEnd> RunAutoDelete() {
    return EndOf([this] { installer::AutoDelete(state()); });
  }

  int ModuleFilesLeft() const {
    int left = 0;
    for (const char* name : kModuleFiles) left += FileExists(ModuleDir(name));
    return left;
  }

  ScopedWorkingDirectory cwd_;
};

TEST_F(AutoDeleteTest, AnyKeyButDollarDeclinesAndDeletesNothing) {
  // The down arrow must stay last. It arrives as two reads, 0 and then 80, and the question takes
  // only the 0; with another key after it, the next question would read the 80 as its answer.
  const console::KeyEvent keys[] = {Key('n'), Key('4'), kEsc, kEnter, kDown};
  for (const console::KeyEvent& key : keys) {
    SCOPED_TRACE(static_cast<int>(key.code));
    terminal_.PressKeys({key});
    EXPECT_FALSE(RunAutoDelete().has_value());
    EXPECT_EQ(ModuleFilesLeft(), 9);
    EXPECT_TRUE(FileExists(Lord("QUOX.BAT")));
  }
  // The extended key's scan code is left for the next read.
  EXPECT_EQ(console::ConsoleReadKey(), 80);
  // Still row 3 after five questions of several rows each, so each question starts at the top
  // again and does not follow the one before.
  EXPECT_EQ(ScreenRow(3),
            Padded("  Would you also like to use the Auto Deletion option?  It will"));
  // The zero byte is the echo of the down arrow's first read, as the answer is written out
  // unchanged.
  EXPECT_EQ(ScreenRow(6), Padded("  Press \"$\" to delete.  Any other key to abort this option: " +
                                 std::string(1, '\0')));
  // Column 10 of the prompt is the dollar sign itself: two blanks, "Press", a blank and the quote
  // fill columns 1 to 9. In the markup the first "$" after the grave accent is the colour code,
  // here 14, and the second is the text.
  EXPECT_EQ(ForegroundAt(10, 6), 14);
}

TEST_F(AutoDeleteTest, DollarDeletesTheModuleFilesFromTheProgramsDirectory) {
  terminal_.PressKeys({Key('$')});
  std::optional<runtime::ProgramEnd> end = RunAutoDelete();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(end->style, runtime::EndStyle::kLeaveVisible);
  EXPECT_EQ(ModuleFilesLeft(), 0);
  EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  EXPECT_EQ(ReadFileBytes(temp().Path("C/ELSEWHERE/FILE_ID.DIZ")), "not ours");
  EXPECT_EQ(console::ConsoleCursorStyle(), console::CursorStyle::kUnderline);
  // Ten report lines and the farewell have scrolled the question away.
  EXPECT_NE(RowOf("  Deleting \"C:\\DOORS\\QUOX\\quox.dat\"....Ok!"), 0);
  // The planted launcher is QUOX.BAT; the report shows the name the program asked for, not the one
  // on disk.
  EXPECT_NE(RowOf("  Deleting \"C:\\LORD\\quox.bat\"....Ok!"), 0);
  EXPECT_NE(RowOf("  Please delete the Zembrel Directory now."), 0);
  EXPECT_NE(RowOf("  ALL DONE.  Goodbye.  <sniff>"), 0);
}

// A name without an entry counts as deleted, so a second run over a half-emptied directory still
// reaches the end with exit code 0.
TEST_F(AutoDeleteTest, MissingFilesAreReportedOk) {
  for (const char* name : kModuleFiles) std::remove(ModuleDir(name).c_str());
  terminal_.PressKeys({Key('$')});
  std::optional<runtime::ProgramEnd> end = RunAutoDelete();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_NE(RowOf("  Deleting \"C:\\DOORS\\QUOX\\quoxcfg.cfg\"....Ok!"), 0);
}

// Returning 0 lets the call go through; another value makes it fail with that errno. The null test
// comes first because a string_view must not be built from a null path.
int RefuseToDeleteTheDoc(const host::IoCall& call) {
  bool doc = call.path != nullptr && std::string_view(call.path).ends_with("zembrel.doc");
  return call.op == host::IoOp::kUnlink && doc ? EACCES : 0;
}

TEST_F(AutoDeleteTest, AFileThatCannotBeDeletedStopsTheRunAfterItsName) {
  host::SetFaultHook(&RefuseToDeleteTheDoc);
  terminal_.PressKeys({Key('$')});
  std::optional<runtime::ProgramEnd> end = RunAutoDelete();
  // The hook is taken off before the first assertion: ASSERT_TRUE leaves the test at once when it
  // fails, and the hook would then stay on for the tests that follow.
  host::SetFaultHook(nullptr);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 5);
  int row = RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.doc\"....Runtime error 005 at ");
  EXPECT_NE(row, 0);
  EXPECT_NE(RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.exe\"....Ok!"), 0);
  // The files go in list order, so the stop at the second name leaves the first deleted and the
  // later ones, with the launcher, untouched.
  EXPECT_FALSE(FileExists(ModuleDir("ZEMBREL.EXE")));
  EXPECT_TRUE(FileExists(ModuleDir("zembrel.doc")));
  EXPECT_TRUE(FileExists(ModuleDir("FILE_ID.DIZ")));
  EXPECT_TRUE(FileExists(Lord("QUOX.BAT")));
}

// "Ok!" means the file is gone: an entry that cannot be deleted stops the run
// with a line that says why; one that can (unreadable or not) is deleted.
TEST_F(AutoDeleteTest, OkOnlyWhenTheEntryIsGone) {
  // Each row changes zembrel.doc in its own way before the run. The read-only row needs the
  // program's own refusal, since a POSIX unlink asks for write permission on the directory, not on
  // the file. An empty reason goes with exit code 0, where no stop line is expected.
  struct Row {
    const char* label;
    void (*plant)(const std::string& path);
    int exit_code;
    std::string why;
  } rows[] = {
      {"a directory",
       [](const std::string& p) {
         // The planted file has to go first, because a directory cannot be made under a name that
         // is taken.
         std::remove(p.c_str());
         MakeDirs(p);
       },
       5, "  ** C:\\DOORS\\QUOX\\zembrel.doc is a directory, not a file: it is not deleted"},
      {"a read-only file", [](const std::string& p) { chmod(p.c_str(), 0444); }, 5,
       "  ** C:\\DOORS\\QUOX\\zembrel.doc is read-only: it is not deleted"},
      {"an unreadable file", [](const std::string& p) { chmod(p.c_str(), 0200); }, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The row before has deleted files or changed the document, so each row needs a full set
    // again.
    StartAfresh();
    row.plant(ModuleDir("zembrel.doc"));
    terminal_.PressKeys({Key('$')});
    std::optional<runtime::ProgramEnd> end = RunAutoDelete();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, row.exit_code);
    if (row.exit_code == 0) {
      EXPECT_FALSE(FileExists(ModuleDir("zembrel.doc")));
      EXPECT_NE(RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.doc\"....Ok!"), 0);
      continue;
    }
    const int row_of_name = RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.doc\"....");
    ASSERT_NE(row_of_name, 0);
    // A refusal with a reason takes two rows below the name: the reason, then the run-time error.
    // Only the first 21 characters of the error are compared, up to and including the blank after
    // "at", which leaves the address out.
    EXPECT_EQ(ScreenRow(row_of_name + 1), Padded(row.why));
    EXPECT_EQ(ScreenRow(row_of_name + 2).substr(0, 21), "Runtime error 005 at ");
    EXPECT_TRUE(FileExists(ModuleDir("zembrel.doc")));
    EXPECT_TRUE(FileExists(ModuleDir("FILE_ID.DIZ")));
  }
}

// A look at the directory that fails (its listing, or the stat of a name)
// says nothing about whether the file is there: it stops the run with its
// own error, never an "Ok!" for a file that stays.
host::IoOp g_failing_look;
// The hook receives nothing but the call, so the test tells it through g_failing_look which
// operation to fail.
int FailLooksInTheModuleDirectory(const host::IoCall& call) {
  if (call.op != g_failing_look || call.path == nullptr) return 0;
  const std::string_view path = call.path;
  // The first ending matches the module directory itself, for its listing, and the second the
  // first file to be deleted, so the run fails before anything is gone.
  return path.ends_with("/DOORS/QUOX") || path.ends_with("/DOORS/QUOX/zembrel.exe") ? EIO : 0;
}

TEST_F(AutoDeleteTest, AFailedLookAtTheDirectoryIsNoOk) {
  struct Row {
    host::IoOp op;
    int exit_code;
  } rows[] = {{host::IoOp::kRead, 100}, {host::IoOp::kStat, 5}};
  // The hook gives the same errno both times, yet the exit code differs with the operation: 100
  // for the failed listing, 5 for the failed stat.
  for (const Row& row : rows) {
    SCOPED_TRACE(host::IoOpName(row.op));
    StartAfresh();
    g_failing_look = row.op;
    host::SetFaultHook(&FailLooksInTheModuleDirectory);
    terminal_.PressKeys({Key('$')});
    std::optional<runtime::ProgramEnd> end = RunAutoDelete();
    host::SetFaultHook(nullptr);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, row.exit_code);
    EXPECT_EQ(RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.exe\"....Ok!"), 0);
    EXPECT_NE(RowOf("  Deleting \"C:\\DOORS\\QUOX\\zembrel.exe\"....Runtime error "), 0)
        << ScreenRow(3);
    EXPECT_TRUE(FileExists(ModuleDir("ZEMBREL.EXE")));
  }
}

}  // namespace
}  // namespace installer_testing
