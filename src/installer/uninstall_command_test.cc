/*
 * Exercises the uninstall in two ways: by key presses through the whole program, and by calling
 * FilterEntryLines directly on short texts and on one that spans several read blocks. The tests
 * lay files down in a temporary LORD tree, let the program rewrite them, then compare the bytes on
 * disk and the rows on the screen. Disturbances are set up before the run: a fault hook that fails
 * a call or changes the list in mid-rewrite, a lock held on the directory, a read-only list. The
 * hook is global state, so a test that sets it takes it out again after its run.
 */
#include "installer/uninstall_command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "host/io_faults.h"
#include "installer/module_lines.h"
#include "installer_fixture.h"
#include "text_filter_model.h"
#include "textutil/text_helpers.h"

namespace installer_testing {
namespace {

using UninstallCommandTest = InstallerTest;
using installer::LordFile;

// Neither line is a call of ours, and both end in CR LF, the ending the filter gives the lines it
// keeps; so filtering gives back these very bytes.
const std::string kMaintenance = "@ECHO OFF\r\nCLEAN.EXE\r\n";

// Counts the matches still visible: a row that has scrolled away is missed, so callers keep the
// matches few or clear the screen first. Rows are numbered from 1.
int BingoRows() {
  int rows = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    if (ScreenRow(row).find("** BINGO!  Found what to delete... **") != std::string::npos) ++rows;
  }
  return rows;
}

TEST_F(UninstallCommandTest, UninstallGivesBackTheFilesAsTheyWereBeforeTheInstall) {
  MakeLordTree(kOtherModules);
  WriteFileBytes(Lord("MAINT.BAT"), kMaintenance);
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  ASSERT_EQ(Run().exit_code, 0);
  // Proves that the install did add the entry; without it, a list that never changed would pass
  // for one that was given back.
  ASSERT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);

  Restart();  // a second run of the program
  // "U", "<MORE>" after the farewell, "n" declines the auto deletion, Esc.
  terminal_.PressKeys({Key('u'), Key('x'), Key('n'), kEsc});
  runtime::ProgramEnd end = Run();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), kMaintenance);
  EXPECT_FALSE(FileExists(Lord("3RDPARTY.HOL")));
  EXPECT_FALSE(FileExists(Lord("MAINT.HOL")));
  // Stays because "n" declined the auto deletion; the uninstall itself only rewrites the two text
  // files.
  EXPECT_TRUE(FileExists(Lord("QUOX.BAT")));
}

TEST_F(UninstallCommandTest, ScreenUpToTheFarewell) {
  MakeLordTree(kEntryLines);
  WriteFileBytes(Lord("MAINT.BAT"), "quox.bat /M\r\n");
  terminal_.PressKeys({Key('u')});
  RunUntilWaiting();
  // The farewell's last empty line has scrolled the screen up by one row.
  EXPECT_EQ(ScreenRow(10), Padded("  Attempting to locate 3RDPARTY.DAT file..."));
  // The dots are the text's own full stop and the two that WriteWithProgressDots adds. The next
  // two empty writes end this row and leave one blank, which puts the match on row 13.
  EXPECT_EQ(ScreenRow(11), Padded("  Examining 3RDPARTY.DAT file..."));
  EXPECT_EQ(ScreenRow(13), Padded("  ** BINGO!  Found what to delete... **"));
  EXPECT_EQ(ScreenRow(14), Padded("  Examining MAINT.BAT file..."));
  EXPECT_EQ(ScreenRow(16), Padded("  ** BINGO!  Found what to delete... **"));
  EXPECT_EQ(ScreenRow(18), Padded("  The Zembrel is successfully un-installed."));
  EXPECT_EQ(ScreenRow(20),
            Padded("  But why did you do it?!  Check ZEMBREL.DOC for ways to contact the"));
  // The arguments are column, then row. Two blanks, "**" and a blank fill columns 1 to 5, so the B
  // of BINGO is in column 6, written after `%; column 3 is the first asterisk, written after `4.
  EXPECT_EQ(ForegroundAt(6, 13), 15);  // BINGO
  EXPECT_EQ(ForegroundAt(3, 13), 4);   // **
  EXPECT_EQ(ScreenRow(25), Padded("<MORE>"));
}

// Large texts compared where they first differ: a diff of megabytes would
// not fit in memory.
void ExpectSameText(const std::string& got, const std::string& expected) {
  // The four-iterator form stops at the end of the shorter text, so `at` is the length of the
  // common beginning. The texts are equal only if that is the size of both: "ab" against "abc"
  // gives 2, which is the size of the first alone.
  const size_t at =
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
  if (at == got.size() && at == expected.size()) return;
  // Shows up to 40 bytes before the difference and 40 from it on: at 100, bytes 60 to 139. Below
  // 40 the subtraction would wrap round, so the excerpt starts at 0. `from` is never past the end
  // of either text, as substr requires.
  const size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << "the texts differ from byte " << at << " on (sizes " << got.size() << " and "
                << expected.size() << "):\n got:      \"" << got.substr(from, 80)
                << "\"\n expected: \"" << expected.substr(from, 80) << "\"";
}

struct FilterCase {
  const char* name;
  LordFile file;
  std::string before;
  std::string after;
  // How many "BINGO!" rows the filter must show; above 0 it must also return true. A dropped entry
  // counts once though two lines go.
  int matches;
};

// The expected texts show what the filter normalises: LF-only and unended lines come out with CR
// LF, and an empty file becomes one empty line, because FilterLines reads a line before it first
// asks for the end.
std::vector<FilterCase> FilterCases() {
  constexpr LordFile kList = LordFile::kModuleList, kMaint = LordFile::kMaintenance;
  const std::string long_line(300, 'L');
  // Longer than the line's beginning that is looked at, and than a read block.
  const std::string huge(3 * dosfiles::kReadBlockBytes + 7, 'h');
  // Blanks that fill the whole part of a line that Drops gets to see. The command behind them goes
  // unnoticed and its line stays, while the one behind 300 blanks is still found.
  const std::string past_the_head(dosfiles::kLineHeadBytes, ' ');
  // In the second launcher case `quox.bat *` follows a launcher line, so it goes as that entry's
  // text and is not counted: one match, two lines gone. In MAINT.BAT each call stands alone, so
  // "b" survives between two of them. The Ctrl-Z text is written as two literals because in one
  // the "b" would be read as a further hex digit of the escape.
  return {
      {"entry", kList, kOtherModules + kEntryLines + "Z.BAT\r\n", kOtherModules + "Z.BAT\r\n", 1},
      {"a comment naming quox.bat stays, and the entry after it", kList,
       "; quox.bat\r\nB.BAT\r\nb\r\n", "; quox.bat\r\nB.BAT\r\nb\r\n", 0},
      {"a second launcher line is the first one's text", kList,
       "a\r\nA\r\nX\\QUOX.BAT\r\nquox.bat *\r\nb\r\nB\r\n", "a\r\nA\r\nb\r\nB\r\n", 1},
      {"maintenance: the next line stays", kMaint, "a\r\nquox.bat /M\r\nb\r\ncall quox /M\r\n",
       "a\r\nb\r\n", 2},
      {"LF-only and an unended last line", kMaint, "a\nquox.bat /M\nb", "a\r\nb\r\n", 1},
      {"long lines kept whole", kList, long_line + "\r\n" + long_line,
       long_line + "\r\n" + long_line + "\r\n", 0},
      {"a command past column 255", kMaint, std::string(300, ' ') + "call quox.bat /M\r\nb\r\n",
       "b\r\n", 1},
      {"lines of megabytes pass whole", kList, "a\r\n" + huge + "\r\n" + huge,
       "a\r\n" + huge + "\r\n" + huge + "\r\n", 0},
      {"our entry of megabytes goes, with its text", kList,
       "a\r\nA\r\nC:\\LORD\\QUOX.BAT *" + huge + "\r\n" + huge + "\r\nb\r\n", "a\r\nA\r\nb\r\n", 1},
      {"only a line's beginning is looked at", kMaint, past_the_head + "call quox.bat\r\nb\r\n",
       past_the_head + "call quox.bat\r\nb\r\n", 0},
      {"Ctrl-Z ends the text", kMaint,
       "a\r\n\x1a"
       "b\r\n",
       "a\r\n", 0},
      {"empty file", kList, "", "\r\n", 0},
  };
}

TEST_F(UninstallCommandTest, FilterDropsTheModulesLinesAndCopiesTheRestWhole) {
  for (const FilterCase& c : FilterCases()) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Lord("LIST.DAT"), c.before);
    // A stale copy must be overwritten from its start and cut to length; otherwise its tail would
    // turn up in the new list.
    WriteFileBytes(Lord("LIST.HOL"), "an old copy, longer than anything here");
    // Wipes the rows of the case before, which BingoRows would count again.
    console::ConsoleClear();
    EXPECT_EQ(
        installer::FilterEntryLines(state(), "C:\\LORD\\LIST.DAT", "C:\\LORD\\LIST.HOL", c.file),
        c.matches > 0);
    ExpectSameText(ReadFileBytes(Lord("LIST.DAT")), c.after);
    // The copy has taken the list's place, so its own name is gone.
    EXPECT_FALSE(FileExists(Lord("LIST.HOL")));
    EXPECT_EQ(BingoRows(), c.matches);
  }
}

// Ordinary lines up to `size` bytes, the last one cut where `size` ends.
void AddLinesUpTo(std::string* text, size_t size) {
  // 43 bytes with its CR LF, so the dashes that follow number at most 42: from an empty text to
  // 100 bytes, two lines and 14 dashes.
  const std::string line = "C:\\LORD\\IGM.BAT * Come and play the game.\r\n";
  while (text->size() + line.size() <= size) *text += line;
  // Needs a text no longer than `size`; a longer one would make the subtraction wrap round.
  text->append(size - text->size(), '-');
}

// A list of a few of the reader's blocks, taken in runs, with our lines,
// comments that turn the pairing and odd line ends at the blocks' edges:
// the same lines come out as the plain reading of the rules gives, for
// both files.
TEST_F(UninstallCommandTest, ALongListComesOutAsThePlainRulesSay) {
  const size_t block = dosfiles::kReadBlockBytes;
  std::string list;
  // After CR LF and the 8 bytes of `C:\LORD\`, the name begins 3 bytes before the block's edge:
  // "Quo" lies in the first block and "x.Bat" in the second.
  AddLinesUpTo(&list, block - 13);
  list += "\r\nC:\\LORD\\Quox.Bat *\r\nthe line after\r\n";  // the name across the edge
  // Adds 18250 bytes, which must fit in the rest of the second block, since the next AddLinesUpTo
  // cannot shorten the text.
  for (int i = 0; i < 700; ++i) {
    list += "quox.bat /M\r\nkeep " + std::to_string(i) + "\r\n";
    if (i % 7 == 0) list += "; a comment\r\n";
    if (i % 11 == 0) list += "\tcall QUOX /M\r\n";
  }
  // Stops one byte short of the second edge, so the CR added next is the last byte of that block
  // and its LF the first of the third.
  AddLinesUpTo(&list, 2 * block - 1);
  list += "\r\nLF only\nquox.bat alone\nafter it\r\nCR alone\rx QUOX.BAT\r\n";
  AddLinesUpTo(&list, 3 * block + 5);
  list += "\r\nlast, unended quox.bat";
  for (LordFile file : {LordFile::kMaintenance, LordFile::kModuleList}) {
    const bool module_list = file == LordFile::kModuleList;
    SCOPED_TRACE(module_list ? "module list" : "maintenance");
    // Written anew for each file kind, because the filter has replaced the list of the round
    // before.
    WriteFileBytes(Lord("LIST.DAT"), list);
    EXPECT_TRUE(
        installer::FilterEntryLines(state(), "C:\\LORD\\LIST.DAT", "C:\\LORD\\LIST.HOL", file));
    bool found = false;
    ExpectSameText(
        ReadFileBytes(Lord("LIST.DAT")),
        testing_support::ModelFilter(testing_support::ModelLines(list), module_list, &found));
    // The model must find one of ours too, so its text is not just an unfiltered copy.
    EXPECT_TRUE(found);
  }
}

TEST_F(UninstallCommandTest, NoEntryAnswersYeowAndLeavesMaintenanceAlone) {
  MakeLordTree("");
  WriteFileBytes(Lord("MAINT.BAT"), "quox.bat /M");
  terminal_.PressKeys({Key('u')});
  RunUntilWaiting();
  EXPECT_NE(RowOf("  YEOW!  AN ERROR!"), 0);
  EXPECT_NE(RowOf("  The Zembrel was has not been installed yet!  Geez!  Give"), 0);
  EXPECT_NE(RowOf("<MORE>"), 0);
  // The empty list has been rewritten all the same, as one empty line.
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), "\r\n");
  // This line is a call of ours, so it would be gone had the command gone on to MAINT.BAT after
  // finding no entry.
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "quox.bat /M");
}

TEST_F(UninstallCommandTest, WithoutMaintenanceFileThatStepIsSkipped) {
  MakeLordTree(kEntryLines);
  terminal_.PressKeys({Key('u'), Key('x')});
  RunUntilWaiting();
  EXPECT_NE(RowOf("Would you also like to use the Auto Deletion option?"), 0);
  // Both lines of the list were ours, so nothing was written to the copy; an empty list, by
  // contrast, comes out as one empty line.
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), "");
  // RemoveMaintenanceCall looks for the file first and skips the filter, so none is created.
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
  EXPECT_FALSE(FileExists(Lord("MAINT.HOL")));
}

TEST_F(UninstallCommandTest, TheDirectoryQuestionIsAskedOnceWhenTheListIsNotFound) {
  struct Case {
    const char* name;
    std::vector<console::KeyEvent> keys;
    bool found;
  } cases[] = {
      {"found, typed in lower case with blanks", {}, true},
      {"not found", {Key('x'), kEnter}, false},
      {"Esc gives back the text just not found", {kEsc}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh program, screen and tree: the first one empties the list that the
    // others expect whole.
    StartAfresh();
    MakeDirs(temp().Path("C/GAMES/LORD"));
    WriteFileBytes(temp().Path("C/GAMES/LORD/3RDPARTY.DAT"), kEntryLines);
    terminal_.PressKeys({Key('u')});
    if (c.found) {
      terminal_.TypeText(" c:\\games\\lord\\ ");
      terminal_.PressKeys({kEnter});
    }
    for (const console::KeyEvent& key : c.keys) terminal_.PressKeys({key});
    RunUntilWaiting();
    EXPECT_NE(RowOf("  Please specify which directory 3RDPARTY.DAT is in."), 0);
    if (c.found) {
      // Four dots: the full stop of the text and three progress dots.
      EXPECT_NE(RowOf("  That path is....VERIFIED!    "), 0);
      EXPECT_NE(RowOf("BINGO!"), 0);
      EXPECT_EQ(ReadFileBytes(temp().Path("C/GAMES/LORD/3RDPARTY.DAT")), "");
    } else {
      EXPECT_EQ(ScreenRow(13), Padded("  Please specify which directory 3RDPARTY.DAT is in."));
      EXPECT_EQ(ScreenRow(15), Padded("  That path is....BAD!"));
      EXPECT_EQ(ScreenRow(17),
                Padded("  Er, sorry.  3RDPARTY.DAT isn't in there.  Try again please."));
      // A wrong answer ends the command before the locks and the filter, so the list is untouched.
      EXPECT_EQ(ReadFileBytes(temp().Path("C/GAMES/LORD/3RDPARTY.DAT")), kEntryLines);
    }
    EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));  // never written here
  }
}

// An answer that is empty once trimmed names the working directory: its
// module list and maintenance file are the ones filtered.
TEST_F(UninstallCommandTest, AnEmptyAnswerFiltersTheFilesOfTheWorkingDirectory) {
  const std::string here = temp().Path("C/GAMES/LORD");
  MakeDirs(here);
  WriteFileBytes(here + "/3RDPARTY.DAT", kOtherModules + kEntryLines);
  WriteFileBytes(here + "/MAINT.BAT", kMaintenance + "quox.bat /M\r\n");
  // Declared outside the block so that the result outlives the change of working directory, which
  // ends with the block.
  runtime::ProgramEnd end;
  {
    ScopedWorkingDirectory working_there(here);
    dosfiles::InitDriveMap();
    // A blank replaces the field; then "<MORE>", "n" at the auto deletion, Esc.
    terminal_.PressKeys({Key('u'), Key(' '), kEnter, Key('x'), Key('n'), kEsc});
    end = Run();
  }
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(here + "/3RDPARTY.DAT"), kOtherModules);
  EXPECT_EQ(ReadFileBytes(here + "/MAINT.BAT"), kMaintenance);
  EXPECT_FALSE(FileExists(here + "/3RDPARTY.HOL"));
  EXPECT_FALSE(FileExists(here + "/MAINT.HOL"));
}

// The hook is a plain function pointer and can capture nothing, so the operation to fail is passed
// to it here. Set it before the hook is installed.
host::IoOp g_failing_op;
int FailOp(const host::IoCall& call) {
  if (call.op != g_failing_op) return 0;
  // Zero lets a call through. A write is failed only on a .HOL path, or when no path is given, so
  // other files can still be written; a rename is failed whatever its path. A write to
  // 3RDPARTY.HOL thus gets ENOSPC, one to 3RDPARTY.DAT goes through.
  if (call.path != nullptr && std::string_view(call.path).find(".HOL") == std::string_view::npos &&
      call.op != host::IoOp::kRename) {
    return 0;
  }
  return call.op == host::IoOp::kWrite ? ENOSPC : EACCES;
}

TEST_F(UninstallCommandTest, AFailingCopyOrRenameLeavesTheListWhole) {
  const host::IoOp ops[] = {host::IoOp::kWrite, host::IoOp::kRename};
  for (host::IoOp op : ops) {
    SCOPED_TRACE(host::IoOpName(op));
    StartAfresh();
    MakeLordTree(kOtherModules + kEntryLines);
    g_failing_op = op;
    host::SetFaultHook(&FailOp);
    terminal_.PressKeys({Key('u')});
    runtime::ProgramEnd end = Run();
    // Taken out before the next round, whose fresh tree must not meet the fault.
    host::SetFaultHook(nullptr);
    EXPECT_NE(end.exit_code, 0);
    EXPECT_NE(RowOf("Runtime error "), 0);
    // The new text goes to the copy first and reaches the list only by the rename, so a failure at
    // either step leaves the old bytes.
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  }
}

// LORD (or another module's installer) adds an entry to the list at the
// moment its copy is renamed into place: the uninstall makes the copy again
// from the new text, and the screen shows one pass.
int AppendOtherModuleAtTheRename(const host::IoCall& call) {
  // Never reset, so the append happens once per process. If it came at each rename, each new pass
  // would find the text changed again.
  static bool done = false;
  if (call.op == host::IoOp::kRename && call.path != nullptr && !done &&
      std::string_view(call.path).ends_with("3RDPARTY.DAT")) {
    done = true;
    const std::string entry = "C:\\LORD\\NEW.BAT *\r\nNew.\r\n";
    int fd = open(call.path, O_WRONLY | O_APPEND);
    EXPECT_EQ(write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
    close(fd);
  }
  // The rename is not made to fail: the changed text is the only disturbance.
  return 0;
}

TEST_F(UninstallCommandTest, AnEntryAddedWhileTheListIsRewrittenIsKept) {
  MakeLordTree(kOtherModules + kEntryLines);
  host::SetFaultHook(&AppendOtherModuleAtTheRename);
  terminal_.PressKeys({Key('u')});
  RunUntilWaiting();
  host::SetFaultHook(nullptr);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + "C:\\LORD\\NEW.BAT *\r\nNew.\r\n");
  EXPECT_FALSE(FileExists(Lord("3RDPARTY.HOL")));
  // CountMatch remembers what the screen shows: a second pass that counts our entry from 0 again
  // reaches 1, which is not above `shown`, and prints nothing. There is no MAINT.BAT here to add a
  // row.
  EXPECT_EQ(BingoRows(), 1);
  const int examining = RowOf("  Examining 3RDPARTY.DAT file...");
  ASSERT_NE(examining, 0);
  EXPECT_EQ(ScreenRow(examining + 2), Padded("  ** BINGO!  Found what to delete... **"));
}

TEST_F(UninstallCommandTest, ABusyLordDirectoryIsNamedAndNothingChanges) {
  MakeLordTree(kOtherModules + kEntryLines);
  WriteFileBytes(Lord("MAINT.BAT"), "quox.bat /M\r\n");
  int fd = open(Lord("").c_str(), O_RDONLY | O_DIRECTORY);
  // An flock lock belongs to the open file description, so the program's own open of the directory
  // conflicts with it even within one process. It must be held until the program waits at the
  // message.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  terminal_.PressKeys({Key('u')});
  RunUntilWaiting();
  close(fd);
  const int row = RowOf("  BUSY!");
  ASSERT_NE(row, 0);
  EXPECT_EQ(ScreenRow(row + 2), Padded("  Another quoxcfg is working in C:\\LORD\\ right now."));
  EXPECT_EQ(RowOf("Examining 3RDPARTY.DAT"), 0);
  EXPECT_NE(RowOf("<MORE>"), 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "quox.bat /M\r\n");
}

TEST_F(UninstallCommandTest, AReadOnlyListIsNotReplaced) {
  MakeLordTree(kOtherModules + kEntryLines);
  // Renaming over a file asks for write permission on the directory, not on the file, so the mode
  // alone would not stop the replacement; the program has to check it.
  chmod(Lord("3RDPARTY.DAT").c_str(), 0444);
  terminal_.PressKeys({Key('u')});
  runtime::ProgramEnd end = Run();
  // 5 is the DOS number for access denied, which the run-time error stop ends with.
  EXPECT_EQ(end.exit_code, 5);
  const int row =
      RowOf("  ** C:\\LORD\\3RDPARTY.DAT is read-only: it may not be written by this user");
  ASSERT_NE(row, 0);
  // The first 21 characters run up to the blank after "at"; the rest of the row is not compared.
  EXPECT_EQ(ScreenRow(row + 1).substr(0, 21), "Runtime error 005 at ");
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_FALSE(FileExists(Lord("3RDPARTY.HOL")));
}

}  // namespace
}  // namespace installer_testing
