/*
 * Plays the installer's user: the tests lay out a LORD tree, queue keys, run the program and
 * compare the screen, the exit code and the files byte by byte. Run goes on to the end of the
 * program, while RunUntilWaiting stops where the queued keys are used up, so that a prompt or
 * "<MORE>" can be looked at. Restart begins another run on the same LORD files, and tests that use
 * StartAfresh build their tree again after it. RowOf answers 0 for text that is not on the screen.
 * The fault hook and the long-names variable outlive a run, so the tests that set them clear them
 * again.
 */
#include "installer/install_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/io_faults.h"
#include "installer_fixture.h"

namespace installer_testing {
namespace {

using InstallCommandTest = InstallerTest;

TEST_F(InstallCommandTest, FirstInstallWritesEveryFileAndEndsNormally) {
  MakeLordTree(kOtherModules);
  WriteFileBytes(Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(Lord("Bar.txt"), BarLines(1, 18));
  // "I", Enter on "C:\LORD\", Enter to announce, a key at "<MORE>".
  terminal_.PressKeys({Key('i'), kEnter, kEnter, Key('x')});
  runtime::ProgramEnd end = Run();

  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.style, runtime::EndStyle::kRestoreCaller);
  // After a normal end row 1 is expected to hold this text, not the installer's last screen.
  EXPECT_EQ(ScreenRow(1), Padded("loading.."));
  // Written by AcceptLordDirectory as soon as the directory is accepted, before the module list is
  // looked at.
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
  // The call goes after the lines that are there already; LORD's own maintenance commands must
  // survive.
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), "Today's news\r\n" + kNewsItem);
  EXPECT_EQ(ReadFileBytes(Lord("Bar.txt")), BarLines(3, 18) + kBarMessage);
  EXPECT_FALSE(FileExists(Lord("BAR1.BAK")));
}

TEST_F(InstallCommandTest, ScreenOfAFirstInstallUpToTheQuestion) {
  MakeLordTree();
  // No key is queued for the announcement question, so the run halts there with all the lines
  // before it still in place.
  terminal_.PressKeys({Key('i'), kEnter});
  RunUntilWaiting();
  // LoadHostDir puts the cursor on row 10 and the prompt starts with an empty line, hence row 11.
  // The later rows follow from the line ends written in between, so an added or dropped line
  // shifts them all.
  EXPECT_EQ(ScreenRow(11), Padded("  Please specify which directory LORD.EXE is in."));
  EXPECT_EQ(ScreenRow(12), Padded("  Directory : C:\\LORD\\"));
  EXPECT_EQ(ScreenRow(13), Padded("  Looking for C:\\LORD\\LORD.EXE"));
  // Three dots belong to the text and three are the paced ones, six in all. The "Examining" line
  // has one of its own and two paced.
  EXPECT_EQ(ScreenRow(15), Padded("   That Path is......VERIFIED!"));
  EXPECT_EQ(ScreenRow(17), Padded("  Examining 3RDPARTY.DAT file..."));
  EXPECT_EQ(ScreenRow(19), Padded("  Done!"));
  EXPECT_EQ(ScreenRow(20), Padded("  Everything looks good!"));
  EXPECT_EQ(ScreenRow(22),
            Padded("  May I announce that it is here in the Daily Happenings and such?"));
  EXPECT_EQ(ScreenRow(23), Padded("  Choice [Y] : "));
  // ForegroundAt takes the column first, then the row. "   That Path is......" fills 21 columns,
  // so VERIFIED starts in column 22; its markup `0 shows as colour 10, and `% as 15.
  EXPECT_EQ(ForegroundAt(22, 15), 10);  // VERIFIED
  EXPECT_EQ(ForegroundAt(3, 19), 15);   // Done!
  EXPECT_EQ(ForegroundAt(11, 23), 15);  // the Y between the brackets
}

TEST_F(InstallCommandTest, ADirectoryWithoutItsBackslashIsRejectedAndOfferedAgain) {
  WriteFileBytes(Lord("LORD.EXE"), "MZ");
  // "c:\lord" fails; the second prompt starts from it and gets "  c:\lord\ "
  // typed afresh. There is no 3RDPARTY.DAT: "ERROR MAN!" and "<MORE>".
  terminal_.PressKeys({Key('i')});
  // The first character typed replaces the offered directory, so nothing has to be erased
  // beforehand.
  terminal_.TypeText("c:\\lord");
  terminal_.PressKeys({kEnter});
  RunUntilWaiting();
  // The directory and the file name are joined as they stand: "C:\LORD" and "LORD.EXE" give
  // "C:\LORDLORD.EXE", which is not there.
  EXPECT_EQ(ScreenRow(13), Padded("  Looking for C:\\LORDLORD.EXE"));
  EXPECT_EQ(ScreenRow(15), Padded("   That Path is...... BAD!"));
  // BAD follows the 21 columns of the line and one blank, so it starts in column 23. It blinks, in
  // colour 4.
  EXPECT_TRUE(BlinkAt(23, 15));
  EXPECT_EQ(ForegroundAt(23, 15), 4);
  EXPECT_EQ(ScreenRow(16), Padded("  Er, sorry.  LORD.EXE isn't in there.  Try again please."));
  // Where that is on the host, and what was meant.
  EXPECT_EQ(ScreenRow(17), Padded("  On this machine that is"));
  EXPECT_EQ(ScreenRow(18), Padded("    " + temp().Path("C/LORDLORD.EXE")));
  EXPECT_EQ(ScreenRow(19), Padded("  A directory must end in a backslash, as in C:\\LORD\\"));
  EXPECT_EQ(ScreenRow(21), Padded("  Please specify which directory LORD.EXE is in."));
  // The rejected entry stays in host_dir, and the next round of the prompt offers it for
  // correction.
  EXPECT_EQ(ScreenRow(22), Padded("  Directory : C:\\LORD"));
  // The settings are saved only once the prompt loop has been left with a directory that holds
  // LORD.EXE.
  EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));

  StartAfresh();
  WriteFileBytes(Lord("LORD.EXE"), "MZ");
  terminal_.PressKeys({Key('i')});
  terminal_.TypeText("c:\\lord");
  terminal_.PressKeys({kEnter});
  // The blanks around the entry are trimmed and the letters upper-cased before the directory is
  // used, as the settings file shows.
  terminal_.TypeText("  c:\\lord\\ ");
  terminal_.PressKeys({kEnter});
  RunUntilWaiting();
  // The directory is remembered although the install is then refused: it is saved before
  // 3RDPARTY.DAT is looked for.
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  // The second round pushes the lines further down the screen, so they are looked up by text
  // instead of by row.
  EXPECT_NE(RowOf("  ERROR MAN!"), 0);
  EXPECT_NE(RowOf("  No 3RDPARTY.DAT file found in that dir.  Remember, LORD will"), 0);
  EXPECT_NE(RowOf("<MORE>"), 0);
  // LORD creates this file itself; the refusal must not leave one behind.
  EXPECT_FALSE(FileExists(Lord("3RDPARTY.DAT")));
}

// Where nothing is, the lines say why: a directory that is not there, a
// drive that is not mapped.
TEST_F(InstallCommandTest, ADirectoryNotFoundSaysWhereItWasLookedFor) {
  struct Row {
    const char* typed;
    std::string first, second;  // {C} in `second`: drive C:'s host directory
  } const rows[] = {
      {"c:\\nope\\", "  On this machine there is no directory", "    {C}/NOPE"},
      {"d:\\lord\\", "  Drive D: is not mapped to a directory of this machine: set",
       "  QUOXCFG_DRIVE_D=<directory>, or mount it in DOSBox's configuration."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    StartAfresh();
    std::string second = row.second;
    // The host's temporary directory is known only at run time, so the table holds a mark that is
    // filled in here.
    if (size_t at = second.find("{C}"); at != std::string::npos)
      second.replace(at, 3, temp().Path("C"));
    terminal_.PressKeys({Key('i'), kEnd});
    // "C:\LORD\" has eight characters: from its end, eight backspaces empty the field.
    for (int i = 0; i < 8; ++i) terminal_.PressKeys({kBackspace});
    terminal_.TypeText(row.typed);
    terminal_.PressKeys({kEnter});
    RunUntilWaiting();
    const int sorry = RowOf("  Er, sorry.  LORD.EXE isn't in there.  Try again please.");
    ASSERT_NE(sorry, 0);
    EXPECT_EQ(ScreenRow(sorry + 1), Padded(row.first));
    EXPECT_EQ(ScreenRow(sorry + 2), Padded(second));
  }
}

// DOS takes "/" as a separator, but the command interpreter reads "/LORD/"
// as switches: typed that way, the directory is kept with backslashes.
TEST_F(InstallCommandTest, SlashesTypedAreTakenAsBackslashes) {
  MakeLordTree(kOtherModules);
  terminal_.PressKeys({Key('i'), kEnd});
  for (int i = 0; i < 8; ++i) terminal_.PressKeys({kBackspace});
  terminal_.TypeText("c:/lord/");
  terminal_.PressKeys({kEnter});
  RunUntilWaiting();  // at the announcement question
  // The backslashes are in place before the first look for LORD.EXE, so the screen, the settings
  // and the launcher agree on one spelling.
  EXPECT_EQ(ScreenRow(13), Padded("  Looking for C:\\LORD\\LORD.EXE"));
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  // The entry and the launcher are complete while the question still waits; the answer does not
  // decide about them.
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
}

// The launcher changes to the module directory to start Zembrel.EXE there:
// without it the install would leave LORD an entry that can never run.
TEST_F(InstallCommandTest, WithoutTheModulesProgramTheInstallIsRefusedBeforeAnything) {
  MakeLordTree(kOtherModules);
  ASSERT_EQ(unlink(ModuleDir("ZEMBREL.EXE").c_str()), 0);
  // One key is enough: InstallCommand checks for the module's program before it asks for the
  // directory.
  terminal_.PressKeys({Key('i')});
  RunUntilWaiting();  // at "<MORE>"
  EXPECT_EQ(ScreenRow(11), Padded("  NO ZEMBREL HERE!"));
  EXPECT_EQ(ForegroundAt(3, 11), 4);
  EXPECT_EQ(ScreenRow(13),
            Padded("  The module's own program Zembrel.EXE is not in C:\\DOORS\\QUOX\\"));
  EXPECT_EQ(ScreenRow(14), Padded("  On this machine that is"));
  EXPECT_EQ(ScreenRow(15), Padded("    " + ModuleDir("Zembrel.EXE")));
  EXPECT_EQ(ScreenRow(16),
            Padded("  QUOX.BAT would start it there, so LORD could never run The Zembrel."));
  EXPECT_EQ(ScreenRow(17),
            Padded("  Start quoxcfg in the module's directory, or name that directory with"));
  EXPECT_EQ(ScreenRow(18), Padded("  --module-dir DIR.  Nothing was changed."));
  EXPECT_EQ(ScreenRow(20), Padded("<MORE>"));
  // Zero means that the prompt was never reached.
  EXPECT_EQ(RowOf("Please specify"), 0);
  // A key goes back to the menu; nothing was written.
  Restart();
  // The file has to be removed a second time because Restart puts the program's own files back;
  // the LORD tree stays as it was.
  ASSERT_EQ(unlink(ModuleDir("ZEMBREL.EXE").c_str()), 0);
  // 'x' answers "<MORE>", which leads back to the menu, and Esc leaves the menu.
  terminal_.PressKeys({Key('i'), Key('x'), kEsc});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
  // In any case of letters it is there.
  StartAfresh();
  MakeLordTree(kOtherModules);
  // The host's file system may tell letter cases apart where DOS does not, so the name must be
  // found in lower case too.
  ASSERT_EQ(rename(ModuleDir("ZEMBREL.EXE").c_str(), ModuleDir("zembrel.exe").c_str()), 0);
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
}

// Three ways to an entry with nothing in it: erased, overwritten with blanks, or made of colour
// codes alone. "`4`%" is four characters long, but StripMarkup leaves none of them.
TEST_F(InstallCommandTest, AnEntryWithNothingButBlanksOrMarkupEndsTheProgram) {
  struct Case {
    const char* name;
    std::vector<console::KeyEvent> keys;
  } cases[] = {
      {"emptied",
       {kEnd, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace,
        kBackspace, kEnter}},
      {"blanks", {Key(' '), Key(' '), kEnter}},
      {"markup", {Key('`'), Key('4'), Key('`'), Key('%'), kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    MakeLordTree(kOtherModules);
    terminal_.PressKeys({Key('i')});
    for (const console::KeyEvent& key : c.keys) terminal_.PressKeys({key});
    runtime::ProgramEnd end = Run();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.style, runtime::EndStyle::kRestoreCaller);
    EXPECT_EQ(ScreenRow(1), Padded("loading.."));
    // The program ends inside the prompt, before anything is saved.
    EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  }
}

TEST_F(InstallCommandTest, AnEntryAlreadyListedStopsTheInstallButTheSettingsAreSaved) {
  // The scan must find the entry whatever the file looks like: in other letter case, without a
  // final line end, with bare LF line ends, or behind 300 blanks, where a line cut to 255
  // characters would have lost it.
  struct Case {
    const char* name;
    std::string module_list;
  } cases[] = {
      {"the entry", kOtherModules + kEntryLines},
      {"in the last line, unended", kOtherModules + "c:\\lord\\Quox.Bat *"},
      {"past column 255", std::string(300, ' ') + "QUOX.BAT *\r\n"},
      {"LF-only lines", "a\nA\nC:\\LORD\\QUOX.BAT *\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    MakeLordTree(c.module_list);
    // A refused install returns to the menu, so Esc is needed after the key at "<MORE>". A
    // finished install ends the program at that key.
    terminal_.PressKeys({Key('i'), kEnter, Key('x'), kEsc});
    runtime::ProgramEnd end = Run();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), c.module_list);
    EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
    // The launcher is missing in these trees and stays missing: an entry in the list is enough to
    // count as installed.
    EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  }
  // The warning itself, seen before the key that leaves it.
  StartAfresh();
  MakeLordTree(kEntryLines);
  terminal_.PressKeys({Key('i'), kEnter});
  RunUntilWaiting();
  // The row after "Examining", its empty line and the scan's own line; the text then runs down to
  // "<MORE>" on row 25.
  EXPECT_EQ(ScreenRow(20), Padded("  WOAH BABY!"));
  EXPECT_EQ(ScreenRow(22),
            Padded("  The Zembrel appears to already be installed.  Please uninstall"));
  EXPECT_EQ(ScreenRow(23), Padded("  before using this option."));
  EXPECT_EQ(ScreenRow(25), Padded("<MORE>"));
}

TEST_F(InstallCommandTest, ACommentNamingTheLauncherDoesNotCountAsInstalled) {
  // The launcher's name alone, in a line that is a remark, must not be taken for the entry;
  // otherwise the install would be refused for good.
  const std::string module_list = "; remember quox.bat\r\n";
  MakeLordTree(module_list);
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), module_list + kEntryLines);
}

TEST_F(InstallCommandTest, SettingsFileGivesTheStartingDirectoryAsStored) {
  MakeLordTree();
  WriteFileBytes(ModuleDir("QUOXCFG.CFG"), "c:\\lord\\\r\nignored\r\n");
  terminal_.PressKeys({Key('i')});
  RunUntilWaiting();
  // Still in lower case, since LoadHostDir neither trims nor upper-cases the line. The second line
  // of the file is not used.
  EXPECT_EQ(ScreenRow(12), Padded("  Directory : c:\\lord\\"));

  StartAfresh();
  MakeLordTree();
  WriteFileBytes(ModuleDir("QUOXCFG.CFG"), "c:\\lord\\\r\nignored\r\n");
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  EXPECT_EQ(Run().exit_code, 0);
  // Enter hands the directory back upper-cased, and the file is written anew, so the line
  // "ignored" is gone as well.
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
}

TEST_F(InstallCommandTest, TheAnswerDecidesTheAnnouncementAndIsEchoedUpperCased) {
  struct Case {
    console::KeyEvent key;
    char echo;
    bool announced;
  } cases[] = {
      {kEnter, 'Y', true},
      {Key('y'), 'Y', true},
      {Key('Y'), 'Y', true},
      {Key('n'), 'N', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo);
    StartAfresh();
    MakeLordTree();  // an empty 3RDPARTY.DAT, and no MAINT.BAT yet
    // Both files start out empty, so any content afterwards must come from the announcement.
    WriteFileBytes(Lord("LOGNOW.TXT"), "");
    WriteFileBytes(Lord("BAR.TXT"), "");
    terminal_.PressKeys({Key('i'), kEnter, c.key});
    RunUntilWaiting();
    // The blanks after the echo make sure that nothing else stands beside the letter.
    EXPECT_NE(RowOf(std::string("  Choice [Y] : ") + c.echo + "    "), 0);
    EXPECT_NE(RowOf("  Successfully installed The Zembrel. (Yes, it's that easy!)"), 0);
    EXPECT_NE(RowOf("  START.BAT 1 /L  <- From the LORD directory of course!"), 0);
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kEntryLines);
    // With no MAINT.BAT to begin with, the file is created holding only the call.
    EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "call quox.bat /M\r\n");
    // For 'n' announced is false, so the file must be empty still; for the other keys it must not
    // be.
    EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")).empty(), !c.announced);
    EXPECT_EQ(ReadFileBytes(Lord("BAR.TXT")).empty(), !c.announced);
  }
}

TEST_F(InstallCommandTest, ASecondInstallAfterAnUninstallAnnouncesAgain) {
  MakeLordTree();
  WriteFileBytes(Lord("LOGNOW.TXT"), "");
  WriteFileBytes(Lord("Bar.txt"), BarLines(1, 18));
  terminal_.PressKeys({Key('i'), kEnter, kEnter, Key('x')});
  ASSERT_EQ(Run().exit_code, 0);
  Restart();
  // "U", "<MORE>" after the farewell, "n" declines the auto deletion, Esc.
  terminal_.PressKeys({Key('u'), Key('x'), Key('n'), kEsc});
  ASSERT_EQ(Run().exit_code, 0);
  // The uninstall takes out the entry but keeps the list itself, without which the next install
  // would be refused.
  ASSERT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), "");
  Restart();
  terminal_.PressKeys({Key('i'), kEnter, Key('y'), Key('x')});
  ASSERT_EQ(Run().exit_code, 0);

  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), kNewsItem + kNewsItem);
  // Each announcement drops two lines from the top: 1 to 18 becomes 3 to 18 and a message, then 5
  // to 18 and two messages.
  EXPECT_EQ(ReadFileBytes(Lord("Bar.txt")), BarLines(5, 18) + kBarMessage + kBarMessage);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kEntryLines);
  // Once, not twice: installing, uninstalling and installing again must not pile up calls.
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "call quox.bat /M\r\n");
}

TEST_F(InstallCommandTest, AnExtendedKeyAtTheQuestionDeclinesAndEndsThePause) {
  MakeLordTree();
  WriteFileBytes(Lord("LOGNOW.TXT"), "");
  // Up: its scan code is what "<MORE>" reads, so no further key is needed.
  terminal_.PressKeys({Key('i'), kEnter, kUp});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), "");
  // Declining the announcement leaves the install itself complete.
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
}

TEST_F(InstallCommandTest, ADirectoryThatWouldBreakTheLauncherIsRefusedBeforeAnyHostFileChanges) {
  MakeLordTree(kOtherModules);
  // In a batch line "|" would start DEL as a command of its own, which is why FitsBatchLine turns
  // the directory down.
  PlaceProgramIn(temp().Path("C/DOORS/A|DEL"));
  terminal_.PressKeys({Key('i'), kEnter});
  runtime::ProgramEnd end = Run();
  // Error 3 is DOS's "path not found". This check comes before the one for 8.3 names, so the
  // program stops here instead of showing a refusal and returning to the menu.
  EXPECT_EQ(end.exit_code, 3);
  EXPECT_NE(RowOf("Runtime error 003 at "), 0);
  EXPECT_EQ(RowOf("Everything looks good!"), 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
}

// A name DOS (and DOSBox) cannot reach in the LORD directory or the
// program's directory: the install says which and why, waits for a key and
// goes back to the menu before any file changes.
// Each row: a directory that is no DOS name, and what the refusal says of it.
struct LongNameRow {
  const char* label;
  const char* program_dir;  // under C:\DOORS\, or "" for the usual QUOX
  const char* typed;        // the LORD directory typed, or "" for the default
  const char* shown_name;
  const char* why;
};
// One row for each rule of 8.3 names. "zembrel-2.0" fails on the nine characters before its dot,
// not on the dash or the extension; "MY QUOX" is short enough with seven and fails on the blank
// alone; "DOOR" is one character too long for an extension.
const LongNameRow kLongNameRows[] = {
    {"a long module directory", "ZembrelQuox", "", "ZembrelQuox", "is longer than 8 characters"},
    {"a dot and a dash", "zembrel-2.0", "", "zembrel-2.0", "is longer than 8 characters"},
    {"a blank", "MY QUOX", "", "MY QUOX", "holds a blank"},
    {"a long extension", "QUOX.DOOR", "", "QUOX.DOOR", "has an extension longer than 3 characters"},
    {"a long LORD directory", "", "C:\\LORDGAMES\\", "LORDGAMES", "is longer than 8 characters"},
};

// The "HOLD IT!" screen, its name line on the row two below, waiting at
// "<MORE>".
void ExpectHoldIt(int row_of_name, const LongNameRow& row) {
  // rfind with position 0 matches only at the start of the row, so the rest of the line, which
  // varies with the directory, is left open.
  EXPECT_EQ(ScreenRow(row_of_name + 2)
                .rfind(std::string("  The directory name ") + row.shown_name + " in ", 0),
            0u);
  EXPECT_EQ(ScreenRow(row_of_name + 3)
                .rfind(std::string("  ") + row.why + ".  DOS knows only 8.3 names", 0),
            0u);
  EXPECT_EQ(ForegroundAt(3, row_of_name), 4);
  // "  The directory name " takes 21 columns; column 24 is therefore the third character of the
  // name, which is shown in white.
  EXPECT_EQ(ForegroundAt(24, row_of_name + 2), 15);
}

TEST_F(InstallCommandTest, ADirectoryNameThatIsNoDosNameIsRefusedBeforeAnyFileChanges) {
  for (const LongNameRow& row : kLongNameRows) {
    SCOPED_TRACE(row.label);
    StartAfresh();
    MakeLordTree(kOtherModules);
    // Needed twice in a round, because Restart puts the program back into its usual directory.
    auto place_program = [&] {
      if (*row.program_dir == '\0') return;
      PlaceProgramIn(temp().Path(std::string("C/DOORS/") + row.program_dir));
    };
    place_program();
    std::vector<console::KeyEvent> keys = {Key('i')};
    if (*row.typed != '\0') {
      MakeDirs(temp().Path("C/LORDGAMES"));
      // LORD.EXE must be there, or the prompt would reject the directory before its name is ever
      // judged.
      WriteFileBytes(temp().Path("C/LORDGAMES/LORD.EXE"), "MZ");
      for (const char* p = row.typed; *p; ++p) keys.push_back(Key(*p));
    }
    keys.push_back(kEnter);
    for (const console::KeyEvent& key : keys) terminal_.PressKeys({key});
    RunUntilWaiting();  // at "<MORE>"
    // The refusal first confirms that LORD.EXE was found: DirectoriesHaveDosNames runs the
    // `verified` step before it explains itself.
    EXPECT_NE(RowOf("   That Path is......VERIFIED!"), 0);
    const int row_of_name = RowOf("  HOLD IT!");
    ASSERT_NE(row_of_name, 0);
    ExpectHoldIt(row_of_name, row);
    EXPECT_GT(RowOf("  On this machine that is"), row_of_name);
    EXPECT_NE(RowOf("<MORE>"), 0);
    // A key there goes back to the menu, where Esc ends the program.
    Restart();
    place_program();
    for (const console::KeyEvent& key : keys) terminal_.PressKeys({key});
    terminal_.PressKeys({Key('x'), kEsc});
    EXPECT_EQ(Run().exit_code, 0);
    // Even the settings file is not written, since the names are checked before SaveSettings.
    EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
    EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
    EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
  }
}

TEST_F(InstallCommandTest, LongNamesAreAcceptedWhenTheSettingSaysDosKnowsThem) {
  MakeLordTree(kOtherModules);
  PlaceProgramIn(temp().Path("C/DOORS/ZembrelQuox"));
  setenv("QUOXCFG_LONG_NAMES", "1", 1);
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  runtime::ProgramEnd end = Run();
  // Cleared right after the run, so that later tests in this process meet the 8.3 rule again.
  unsetenv("QUOXCFG_LONG_NAMES");
  EXPECT_EQ(end.exit_code, 0);
  // The long name keeps its letter case. Drive and directory are changed on separate lines because
  // CD does not switch drives; %1 hands on an argument such as the /M of the MAINT.BAT call, and
  // the last two lines return to the LORD directory.
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")),
            "@ECHO OFF\r\nC:\r\nCD\\DOORS\\ZembrelQuox\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD");
}

// Another instance holds the LORD directory: this one changes nothing.
TEST_F(InstallCommandTest, ABusyDirectoryIsNamedAndNothingChanges) {
  MakeLordTree(kOtherModules);
  for (const std::string& busy : {Lord(""), ModuleDir("")}) {
    SCOPED_TRACE(busy);
    // The test plays the other instance. A flock lock belongs to the opened file, so a descriptor
    // of the test's own shuts the program out even within one process.
    int fd = open(busy.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    terminal_.PressKeys({Key('i'), kEnter});
    RunUntilWaiting();  // at "<MORE>"
    // Closing the descriptor gives up the lock, so this directory is free again in the next round.
    close(fd);
    const int row = RowOf("  BUSY!");
    ASSERT_NE(row, 0);
    const std::string dos = busy == Lord("") ? "C:\\LORD\\" : "C:\\DOORS\\QUOX\\";
    EXPECT_EQ(ScreenRow(row + 2), Padded("  Another quoxcfg is working in " + dos + " right now."));
    EXPECT_EQ(ScreenRow(row + 3), Padded("  Nothing was changed.  Try again when it is done."));
    EXPECT_EQ(ScreenRow(row + 4), Padded("  On this machine that is"));
    // Lord("") and ModuleDir("") end in a slash, which the screen leaves off.
    EXPECT_EQ(ScreenRow(row + 5), Padded("    " + busy.substr(0, busy.size() - 1)));
    EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
    EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
    // The tree is not rebuilt between the rounds; the first refusal must have left it untouched
    // for the second to pass.
    Restart();
  }
}

TEST_F(InstallCommandTest, AReadOnlySettingsFileIsNotReplaced) {
  MakeLordTree(kOtherModules);
  WriteFileBytes(ModuleDir("QUOXCFG.CFG"), "C:\\LORD\\\r\n");
  // On the host, replacing a file by renaming another over it asks only for rights in the
  // directory, so the file's own mode has to be respected by the program itself.
  chmod(ModuleDir("QUOXCFG.CFG").c_str(), 0444);
  terminal_.PressKeys({Key('i'), kEnter});
  runtime::ProgramEnd end = Run();
  EXPECT_EQ(end.exit_code, 5);
  const int row =
      RowOf("  ** C:\\DOORS\\QUOX\\QUOXCFG.CFG is read-only: it may not be written by this user");
  ASSERT_NE(row, 0);
  // Only the 21 characters before the address are compared.
  EXPECT_EQ(ScreenRow(row + 1).substr(0, 21), "Runtime error 005 at ");
  EXPECT_EQ(ForegroundAt(3, row), 4);
  EXPECT_EQ(ForegroundAt(6, row), 15);
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  // No half-finished temporary may stay beside the settings file.
  EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.$$$")));
}

// Fails every write to a descriptor opened since a path holding `g_target`.
const char* g_target = "";
// Carried from one call of the hook to the next, since a write is judged by the path of the open
// before it.
bool g_armed = false;
// The latest open or create decides: one whose path holds g_target arms the hook, one of another
// file disarms it, and other calls leave it as it is. While armed, writes fail as on a full disk;
// 0 reports no fault.
int FailWritesToTarget(const host::IoCall& call) {
  if (call.path != nullptr && (call.op == host::IoOp::kOpen || call.op == host::IoOp::kCreate)) {
    g_armed = std::string_view(call.path).find(g_target) != std::string_view::npos;
  }
  return g_armed && call.op == host::IoOp::kWrite ? ENOSPC : 0;
}

TEST_F(InstallCommandTest, AFailingAppendStopsTheProgramAndLeavesTheListWhole) {
  MakeLordTree(kOtherModules);
  g_target = "3RDPARTY.DAT";
  g_armed = false;
  host::SetFaultHook(&FailWritesToTarget);
  // No answer to the question is queued: the append fails before it is asked.
  terminal_.PressKeys({Key('i'), kEnter});
  runtime::ProgramEnd end = Run();
  // Removed before the assertions, so no later test runs with failing writes.
  host::SetFaultHook(nullptr);
  // The host's ENOSPC reaches the user as Turbo Pascal's error 101, a disk write error. The end
  // style leaves the message on the screen.
  EXPECT_EQ(end.exit_code, 101);
  EXPECT_EQ(end.style, runtime::EndStyle::kLeaveVisible);
  EXPECT_NE(RowOf("Runtime error 101 at "), 0);
  // The list is either extended by the whole entry or left alone; part of an entry would spoil
  // LORD's own list.
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  // The launcher is written before the entry that points at it.
  EXPECT_TRUE(FileExists(Lord("QUOX.BAT")));
  // The maintenance call comes after the entry, so the stop keeps it from being written.
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
}

}  // namespace
}  // namespace installer_testing
