#include <cerrno>
#include <vector>

#include "dosfiles/io_faults.h"
#include "installer/installer_test_fixture.h"

namespace installer_testing {
namespace {

using InstallCommandTest = InstallerTest;

const std::string kLauncher =
    "@ECHO OFF\r\nC:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD";
const std::string kOtherModules = "; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n";

std::string BarLines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(InstallCommandTest, FirstInstallWritesEveryFileAndEndsNormally) {
  MakeLordTree(kOtherModules);
  WriteFileBytes(Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(Lord("Bar.txt"), BarLines(1, 18));
  // "I", Enter on "C:\LORD\", Enter to announce, a key at "<MORE>".
  terminal_.PressKeys({Key('i'), kEnter, kEnter, Key('x')});
  console::ProgramEnd end = Run();

  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.style, console::EndStyle::kRestoreCaller);
  EXPECT_EQ(ScreenRow(1), Padded("loading.."));
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")),
            "Today's news\r\n"
            "  `0The NEW Dragon's Zembrel is now open!\r\n"
            "  `0Come visit and purchase your ticket today in `0Other Places\r\n"
            "                                `2-`0=`2-`0=`2-`0=`2-\r\n");
  EXPECT_EQ(ReadFileBytes(Lord("Bar.txt")),
            BarLines(3, 18) + "  `%Barak:\r\n  `0Hey `#Violet`0... You feeling Lucky today?\r\n");
  EXPECT_FALSE(FileExists(Lord("BAR1.BAK")));
}

TEST_F(InstallCommandTest, ScreenOfAFirstInstallUpToTheQuestion) {
  MakeLordTree();
  terminal_.PressKeys({Key('i'), kEnter});
  RunUntilWaiting();
  EXPECT_EQ(ScreenRow(11), Padded("  Please specify which directory LORD.EXE is in."));
  EXPECT_EQ(ScreenRow(12), Padded("  Directory : C:\\LORD\\"));
  EXPECT_EQ(ScreenRow(13), Padded("  Looking for C:\\LORD\\LORD.EXE"));
  EXPECT_EQ(ScreenRow(15), Padded("   That Path is......VERIFIED!"));
  EXPECT_EQ(ScreenRow(17), Padded("  Examining 3RDPARTY.DAT file..."));
  EXPECT_EQ(ScreenRow(19), Padded("  Done!"));
  EXPECT_EQ(ScreenRow(20), Padded("  Everything looks good!"));
  EXPECT_EQ(ScreenRow(22),
            Padded("  May I announce that it is here in the Daily Happenings and such?"));
  EXPECT_EQ(ScreenRow(23), Padded("  Choice [Y] : "));
  EXPECT_EQ(ForegroundAt(22, 15), 10);  // VERIFIED
  EXPECT_EQ(ForegroundAt(3, 19), 15);   // Done!
  EXPECT_EQ(ForegroundAt(11, 23), 15);  // the Y between the brackets
}

TEST_F(InstallCommandTest, ADirectoryWithoutItsBackslashIsRejectedAndOfferedAgain) {
  WriteFileBytes(Lord("LORD.EXE"), "MZ");
  // "c:\lord" fails; the second prompt starts from it and gets "  c:\lord\ "
  // typed afresh. There is no 3RDPARTY.DAT: "ERROR MAN!" and "<MORE>".
  terminal_.PressKeys({Key('i')});
  terminal_.TypeText("c:\\lord");
  terminal_.PressKeys({kEnter});
  RunUntilWaiting();
  EXPECT_EQ(ScreenRow(13), Padded("  Looking for C:\\LORDLORD.EXE"));
  EXPECT_EQ(ScreenRow(15), Padded("   That Path is...... BAD!"));
  EXPECT_TRUE(BlinkAt(23, 15));
  EXPECT_EQ(ForegroundAt(23, 15), 4);
  EXPECT_EQ(ScreenRow(16), Padded("  Er, sorry.  LORD.EXE isn't in there.  Try again please."));
  EXPECT_EQ(ScreenRow(18), Padded("  Please specify which directory LORD.EXE is in."));
  EXPECT_EQ(ScreenRow(19), Padded("  Directory : C:\\LORD"));
  EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));

  StartAfresh();
  WriteFileBytes(Lord("LORD.EXE"), "MZ");
  terminal_.PressKeys({Key('i')});
  terminal_.TypeText("c:\\lord");
  terminal_.PressKeys({kEnter});
  terminal_.TypeText("  c:\\lord\\ ");
  terminal_.PressKeys({kEnter});
  RunUntilWaiting();
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_NE(RowOf("  ERROR MAN!"), 0);
  EXPECT_NE(RowOf("  No 3RDPARTY.DAT file found in that dir.  Remember, LORD will"), 0);
  EXPECT_NE(RowOf("<MORE>"), 0);
  EXPECT_FALSE(FileExists(Lord("3RDPARTY.DAT")));
}

TEST_F(InstallCommandTest, AnEntryWithNothingButBlanksOrMarkupEndsTheProgram) {
  struct Case {
    const char* name;
    std::vector<console::KeyEvent> keys;
  } cases[] = {
      {"emptied", {kEnd, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace,
                   kBackspace, kBackspace, kEnter}},
      {"blanks", {Key(' '), Key(' '), kEnter}},
      {"markup", {Key('`'), Key('4'), Key('`'), Key('%'), kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    MakeLordTree(kOtherModules);
    terminal_.PressKeys({Key('i')});
    for (const console::KeyEvent& key : c.keys) terminal_.PressKeys({key});
    console::ProgramEnd end = Run();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.style, console::EndStyle::kRestoreCaller);
    EXPECT_EQ(ScreenRow(1), Padded("loading.."));
    EXPECT_FALSE(FileExists(ModuleDir("QUOXCFG.CFG")));
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  }
}

TEST_F(InstallCommandTest, AnEntryAlreadyListedStopsTheInstallButTheSettingsAreSaved) {
  struct Case {
    const char* name;
    std::string module_list;
  } cases[] = {
      {"the entry", kOtherModules + kEntryLines},
      {"in the last line, unended", kOtherModules + "c:\\lord\\Quox.Bat *"},
      {"past column 255", std::string(300, 'x') + " QUOX.BAT\r\n"},
      {"LF-only lines", "a\nC:\\LORD\\QUOX.BAT *\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    MakeLordTree(c.module_list);
    terminal_.PressKeys({Key('i'), kEnter, Key('x'), kEsc});
    console::ProgramEnd end = Run();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), c.module_list);
    EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
    EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  }
  // The warning itself, seen before the key that leaves it.
  StartAfresh();
  MakeLordTree(kEntryLines);
  terminal_.PressKeys({Key('i'), kEnter});
  RunUntilWaiting();
  EXPECT_EQ(ScreenRow(20), Padded("  WOAH BABY!"));
  EXPECT_EQ(ScreenRow(22), Padded("  The Zembrel appears to already be installed.  Please uninstall"));
  EXPECT_EQ(ScreenRow(23), Padded("  before using this option."));
  EXPECT_EQ(ScreenRow(25), Padded("<MORE>"));
}

TEST_F(InstallCommandTest, ACommentNamingTheLauncherDoesNotCountAsInstalled) {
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
  EXPECT_EQ(ScreenRow(12), Padded("  Directory : c:\\lord\\"));

  StartAfresh();
  MakeLordTree();
  WriteFileBytes(ModuleDir("QUOXCFG.CFG"), "c:\\lord\\\r\nignored\r\n");
  terminal_.PressKeys({Key('i'), kEnter, Key('n'), Key('x')});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFileBytes(ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
}

TEST_F(InstallCommandTest, TheAnswerDecidesTheAnnouncementAndIsEchoedUpperCased) {
  struct Case {
    console::KeyEvent key;
    char echo;
    bool announced;
  } cases[] = {
      {kEnter, 'Y', true}, {Key('y'), 'Y', true}, {Key('Y'), 'Y', true}, {Key('n'), 'N', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo);
    StartAfresh();
    MakeLordTree();  // an empty 3RDPARTY.DAT, and no MAINT.BAT yet
    WriteFileBytes(Lord("LOGNOW.TXT"), "");
    WriteFileBytes(Lord("BAR.TXT"), "");
    terminal_.PressKeys({Key('i'), kEnter, c.key});
    RunUntilWaiting();
    EXPECT_NE(RowOf(std::string("  Choice [Y] : ") + c.echo + "    "), 0);
    EXPECT_NE(RowOf("  Successfully installed The Zembrel. (Yes, it's that easy!)"), 0);
    EXPECT_NE(RowOf("  START.BAT 1 /L  <- From the LORD directory of course!"), 0);
    EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kEntryLines);
    EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "call quox.bat /M\r\n");
    EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")).empty(), !c.announced);
    EXPECT_EQ(ReadFileBytes(Lord("BAR.TXT")).empty(), !c.announced);
  }
}

TEST_F(InstallCommandTest, ASecondInstallAfterAnUninstallAnnouncesAgain) {
  MakeLordTree();
  WriteFileBytes(Lord("LOGNOW.TXT"), "");
  WriteFileBytes(Lord("Bar.txt"), BarLines(1, 18));
  const std::string news_item =
      "  `0The NEW Dragon's Zembrel is now open!\r\n"
      "  `0Come visit and purchase your ticket today in `0Other Places\r\n"
      "                                `2-`0=`2-`0=`2-`0=`2-\r\n";
  const std::string bar_message =
      "  `%Barak:\r\n  `0Hey `#Violet`0... You feeling Lucky today?\r\n";
  terminal_.PressKeys({Key('i'), kEnter, kEnter, Key('x')});
  ASSERT_EQ(Run().exit_code, 0);
  Restart();
  // "U", "<MORE>" after the farewell, "n" declines the auto deletion, Esc.
  terminal_.PressKeys({Key('u'), Key('x'), Key('n'), kEsc});
  ASSERT_EQ(Run().exit_code, 0);
  ASSERT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), "");
  Restart();
  terminal_.PressKeys({Key('i'), kEnter, Key('y'), Key('x')});
  ASSERT_EQ(Run().exit_code, 0);

  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), news_item + news_item);
  EXPECT_EQ(ReadFileBytes(Lord("Bar.txt")), BarLines(5, 18) + bar_message + bar_message);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kEntryLines);
  EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), "call quox.bat /M\r\n");
}

TEST_F(InstallCommandTest, AnExtendedKeyAtTheQuestionDeclinesAndEndsThePause) {
  MakeLordTree();
  WriteFileBytes(Lord("LOGNOW.TXT"), "");
  // Up: its scan code is what "<MORE>" reads, so no further key is needed.
  terminal_.PressKeys({Key('i'), kEnter, kUp});
  EXPECT_EQ(Run().exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), "");
  EXPECT_EQ(ReadFileBytes(Lord("QUOX.BAT")), kLauncher);
}

TEST_F(InstallCommandTest, ADirectoryThatWouldBreakTheLauncherIsRefusedBeforeAnyHostFileChanges) {
  MakeLordTree(kOtherModules);
  const std::string odd_dir = temp().Path("C/DOORS/A|DEL");
  MakeDirs(odd_dir);
  WriteFileBytes(odd_dir + "/quoxcfg", "\x7f" "ELF");
  dosfiles::SetProgramPathForTest(odd_dir + "/quoxcfg");
  terminal_.PressKeys({Key('i'), kEnter});
  console::ProgramEnd end = Run();
  EXPECT_EQ(end.exit_code, 3);
  EXPECT_NE(RowOf("Runtime error 003 at "), 0);
  EXPECT_EQ(RowOf("Everything looks good!"), 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_FALSE(FileExists(Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
}

// Fails every write to a descriptor opened since a path holding `g_target`.
const char* g_target = "";
bool g_armed = false;
int FailWritesToTarget(const dosfiles::IoCall& call) {
  if (call.path != nullptr && (call.op == dosfiles::IoOp::kOpen || call.op == dosfiles::IoOp::kCreate)) {
    g_armed = std::string_view(call.path).find(g_target) != std::string_view::npos;
  }
  return g_armed && call.op == dosfiles::IoOp::kWrite ? ENOSPC : 0;
}

TEST_F(InstallCommandTest, AFailingAppendStopsTheProgramAndLeavesTheListWhole) {
  MakeLordTree(kOtherModules);
  g_target = "3RDPARTY.DAT";
  g_armed = false;
  dosfiles::SetFaultHook(&FailWritesToTarget);
  terminal_.PressKeys({Key('i'), kEnter});
  console::ProgramEnd end = Run();
  dosfiles::SetFaultHook(nullptr);
  EXPECT_EQ(end.exit_code, 101);
  EXPECT_EQ(end.style, console::EndStyle::kLeaveVisible);
  EXPECT_NE(RowOf("Runtime error 101 at "), 0);
  EXPECT_EQ(ReadFileBytes(Lord("3RDPARTY.DAT")), kOtherModules);
  // The launcher is written before the entry that points at it.
  EXPECT_TRUE(FileExists(Lord("QUOX.BAT")));
  EXPECT_FALSE(FileExists(Lord("MAINT.BAT")));
}

}  // namespace
}  // namespace installer_testing
