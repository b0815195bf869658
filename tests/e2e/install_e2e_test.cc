// The install command through the real binary in a pseudo-terminal.
#include <gtest/gtest.h>

#include "install_tree.h"

namespace e2e {
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

TEST(InstallE2eTest, MenuShowsItsColoursAndTheMarkerFollowsTheArrows) {
  InstallTree tree;
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is C:\\DOORS\\QUOX\\."));  // drawn last
  EXPECT_EQ(Trimmed(session.RowText(3)), "              -=-=-=-=The Zembrel CONFIG V2.0=-=-=-=-");
  EXPECT_EQ(Trimmed(session.RowText(9)), "  Current Directory is C:\\DOORS\\QUOX\\.");
  EXPECT_EQ(session.ForegroundAt(15, 3), 2);
  EXPECT_EQ(session.ForegroundAt(23, 3), 10);
  EXPECT_EQ(session.ForegroundAt(42, 3), 15);
  EXPECT_EQ(session.ForegroundAt(4, 5), 10);
  EXPECT_EQ(session.ForegroundAt(5, 5), 2);
  EXPECT_EQ(session.BackgroundAt(40, 12), 0);
  EXPECT_FALSE(session.CursorVisible());

  const char32_t kMarker = U'\u221A';
  EXPECT_EQ(session.CharAt(1, 5), kMarker);
  session.Send(Key::kDown);
  ASSERT_TRUE(session.WaitUntil([&] { return session.CharAt(1, 6) == kMarker; }));
  EXPECT_EQ(session.CharAt(1, 5), U' ');
  session.Send({Key::kUp, Key::kUp});
  ASSERT_TRUE(session.WaitUntil([&] { return session.CharAt(1, 7) == kMarker; }));
  EXPECT_EQ(session.CharAt(1, 6), U' ');

  session.Send(Key::kEsc);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.ScreenContains("sysop@bbs:~$"));
  EXPECT_FALSE(session.ScreenContains("Zembrel"));
}

TEST(InstallE2eTest, FirstInstallWithTheAnnouncementWritesEveryFile) {
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  EXPECT_EQ(session.ForegroundAt(15, 12), 15);  // the field: white on blue
  EXPECT_EQ(session.BackgroundAt(15, 12), 1);
  EXPECT_EQ(session.BackgroundAt(74, 12), 1);
  session.Send(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Choice [Y] :"));
  EXPECT_EQ(Trimmed(session.RowText(13)), "  Looking for C:\\LORD\\LORD.EXE");
  EXPECT_EQ(Trimmed(session.RowText(15)), "   That Path is......VERIFIED!");
  EXPECT_EQ(session.ForegroundAt(22, 15), 10);
  EXPECT_EQ(Trimmed(session.RowText(19)), "  Done!");
  EXPECT_EQ(session.ForegroundAt(3, 19), 15);
  EXPECT_EQ(Trimmed(session.RowText(20)), "  Everything looks good!");
  EXPECT_EQ(session.ForegroundAt(11, 23), 15);  // the Y of the default answer
  EXPECT_EQ(session.BackgroundAt(15, 12), 0);   // the field is back on black

  session.Send(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  EXPECT_TRUE(session.ScreenContains("  Choice [Y] : Y"));
  EXPECT_TRUE(
      session.ScreenContains("  Successfully installed The Zembrel. (Yes, it's that easy!)"));
  session.Type(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.ScreenContains("sysop@bbs:~$"));

  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("LOGNOW.TXT")), "Today's news\r\n" + kNewsItem);
  EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")), BarLines(3, 18) + kBarMessage);
  EXPECT_FALSE(testing_support::FileExists(tree.Lord("BAR1.BAK")));
}

TEST(InstallE2eTest, ControlKeysOfTheTerminalAreTypedIntoTheField) {
  // Ctrl-S would stop the output and Ctrl-V quote the next key on a terminal
  // left in its usual modes; here they are characters 19 and 22.
  InstallTree tree;
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  session.SendCtrl('s');
  session.Type("X");
  session.SendCtrl('v');
  session.Type("Y");
  EXPECT_TRUE(session.WaitUntil([&] {
    return session.RowText(12).find("Directory : \u203CX\u25ACY ") == 2;
  })) << session.ScreenText();
}

// Keys that a terminal sends differently from a PC keyboard must not pick
// a command or answer a question: Alt with a letter is an extended key that
// the menu and the field ignore, Ctrl-J (Ctrl-Enter) is character 10, and a
// paste is the characters it holds.
TEST(InstallE2eTest, AltCtrlJAndAPasteDoNotStandForOtherKeys) {
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  const char32_t kMarker = U'\u221A';
  session.SendRaw("\x1bi");  // Alt-I: not "I", and not Esc ending the program
  session.SendRaw("\n");     // Ctrl-J: not Enter on the marked entry
  session.Send(Key::kDown);
  ASSERT_TRUE(session.WaitUntil([&] { return session.CharAt(1, 6) == kMarker; }))
      << session.ScreenText();
  session.Send(Key::kUp);
  ASSERT_TRUE(session.WaitUntil([&] { return session.CharAt(1, 5) == kMarker; }));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  // Alt-D: not Esc, which would accept the field as it is. As the first key
  // it spends the rule that the first key typed replaces the text, so the
  // paste after it is typed in front of the text.
  session.SendRaw(
      "\x1b"
      "d");
  session.SendRaw("\x1b[200~D:\\GAMES\\\x1b[201~");
  EXPECT_TRUE(session.WaitUntil([&] {
    return session.RowText(12).find("Directory : D:\\GAMES\\C:\\LORD\\ ") == 2;
  })) << session.ScreenText();
  EXPECT_FALSE(session.ScreenContains("Looking for"));
  session.Send(Key::kEsc);  // the starting text back: C:\LORD\ is looked in
  ASSERT_TRUE(session.WaitForText("Choice [Y] :"));
  session.SendRaw("\n");  // Ctrl-J at the question: not Enter's yes
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  EXPECT_EQ(ReadFileBytes(tree.Lord("LOGNOW.TXT")), "Today's news\r\n");
  session.Type(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
}

TEST(InstallE2eTest, TheLineEditorsKeysAtTheDirectoryPrompt) {
  InstallTree tree;  // no 3RDPARTY.DAT: the command stops at "ERROR MAN!"
  PtySession session(tree.Options());
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  constexpr int kField = 15;
  auto field_is = [&](const std::string& text) {
    return session.WaitUntil([&] {
      return session.RowText(12).substr(kField - 1, 20) ==
             text + std::string(20 - text.size(), ' ');
    });
  };
  EXPECT_TRUE(session.WaitUntil([&] { return session.CursorColumn() == kField; }));
  // Insert mode: an underline.
  EXPECT_TRUE(session.WaitUntil([&] { return session.CursorShape() == 2; }));

  session.Send({Key::kRight, Key::kDel});  // the first key only moves: nothing replaced
  ASSERT_TRUE(field_is("C\\LORD\\"));
  session.Send({Key::kHome, Key::kRight});
  session.Type(":");
  ASSERT_TRUE(field_is("C:\\LORD\\"));
  EXPECT_EQ(session.CursorColumn(), kField + 2);
  session.Send({Key::kEnd, Key::kBackspace, Key::kBackspace});
  ASSERT_TRUE(field_is("C:\\LOR"));
  session.Send(Key::kLeft);
  session.Type("X");
  ASSERT_TRUE(field_is("C:\\LOXR"));
  session.Send(Key::kIns);  // overwrite mode: a block
  EXPECT_TRUE(session.WaitUntil([&] { return session.CursorShape() == 1; }));
  session.Send(Key::kLeft);
  session.Type("RD\\");
  ASSERT_TRUE(field_is("C:\\LORD\\"));
  session.Send(Key::kIns);
  EXPECT_TRUE(session.WaitUntil([&] { return session.CursorShape() == 2; }));
  session.Send(Key::kEnter);

  ASSERT_TRUE(session.WaitForText("<MORE>"));
  EXPECT_TRUE(session.ScreenContains("  ERROR MAN!"));
  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  session.Type("x");
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Send(Key::kEsc);
  EXPECT_EQ(session.WaitExit(), 0);
}

// Installed on the PATH and started from somewhere else, the program has no
// module directory with Zembrel.EXE in it: the install says so, waits for a
// key and goes back to the menu, having changed nothing. Started from the
// module's directory it installs, and a directory typed with slashes is
// written with backslashes.
TEST(InstallE2eTest, FromThePathTheModulesDirectoryIsTheOneItIsStartedIn) {
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  const std::string bin_dir = ProgramHostDirectory();  // a built program's, without the module
  PtyOptions elsewhere = tree.Options();
  elsewhere.argv = {QuoxcfgPath()};
  elsewhere.cwd = tree.Lord("");
  elsewhere.env["QUOXCFG_DRIVE_D"] = bin_dir;
  {
    PtySession session(elsewhere);
    ASSERT_TRUE(session.WaitForText("Current Directory is D:\\."));
    session.Type("i");
    ASSERT_TRUE(session.WaitForText("<MORE>"));
    EXPECT_EQ(Trimmed(session.RowText(11)), "  NO ZEMBREL HERE!");
    EXPECT_EQ(session.ForegroundAt(3, 11), 4);
    EXPECT_EQ(Trimmed(session.RowText(13)),
              "  The module's own program Zembrel.EXE is not in D:\\");
    EXPECT_EQ(Trimmed(session.RowText(14)), "  On this machine that is");
    std::string host = bin_dir;
    if (!host.ends_with('/')) host += '/';
    EXPECT_EQ(Trimmed(session.RowText(15)), "    " + host + "Zembrel.EXE");
    EXPECT_TRUE(session.ScreenContains("--module-dir DIR.  Nothing was changed."));
    EXPECT_FALSE(session.ScreenContains("Please specify"));
    session.Type(" ");
    ASSERT_TRUE(session.WaitUntil([&] { return !session.ScreenContains("NO ZEMBREL"); }));
    ASSERT_TRUE(session.WaitForText("Current Directory is D:\\."));
    session.Send(Key::kEsc);
    EXPECT_EQ(session.WaitExit(), 0);
  }
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
  EXPECT_FALSE(testing_support::FileExists(tree.Lord("QUOX.BAT")));
  EXPECT_FALSE(testing_support::FileExists(tree.ModuleDir("QUOXCFG.CFG")));

  PtyOptions in_module_dir = elsewhere;
  in_module_dir.cwd = tree.ModuleDir("");
  PtySession session(in_module_dir);
  ASSERT_TRUE(session.WaitForText("Current Directory is C:\\DOORS\\QUOX\\."));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  session.Type("c:/lord/");
  session.Send(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Choice [Y] :"));
  EXPECT_EQ(Trimmed(session.RowText(13)), "  Looking for C:\\LORD\\LORD.EXE");
  session.Type("n");
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  session.Type(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
}

// A look at the news or the bar file that fails (an I/O error of the disk,
// here from the fault seam) stops the announcement with the run-time
// error, as any failed look does: it is not taken for a file that is not
// there, which would skip the announcement and say the install went well.
TEST(InstallE2eTest, AFailedLookAtTheAnnouncementsFilesStopsIt) {
  for (const char* fault : {"stat@LOGNOW.TXT:1:EIO", "open@LOGNOW.TXT:1:EIO", "stat@Bar.txt:1:EIO",
                            "open@Bar.txt:1:EIO"}) {
    SCOPED_TRACE(fault);
    InstallTree tree;
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
    WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
    WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
    PtyOptions options = tree.Options();
    options.env["QUOXCFG_FAULT"] = fault;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Current Directory is"));
    session.Type("i");
    ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
    session.Send(Key::kEnter);
    ASSERT_TRUE(session.WaitForText("Choice [Y] :"));
    session.Type("y");
    ASSERT_TRUE(session.WaitForText("Runtime error 005 at ")) << session.ScreenText();
    EXPECT_EQ(session.WaitExit(), 5);
    EXPECT_FALSE(session.ScreenContains("Successfully installed")) << session.ScreenText();
    EXPECT_EQ(ReadFileBytes(tree.Lord("LOGNOW.TXT")), "Today's news\r\n");
    EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")), BarLines(1, 18));
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  }
}

}  // namespace
}  // namespace e2e
