/*
 * Runs the installer against a test terminal and checks what the menu shows and how the program
 * ends. Keys are queued before the run that reads them. The last test calls PauseForKey directly
 * instead of going through the menu.
 */
#include "installer_fixture.h"

namespace installer_testing {
namespace {

using MenuTest = InstallerTest;

// 251 does not fit a signed char; the cast keeps the same byte for comparing with screen text.
constexpr char kMarker = static_cast<char>(251);

TEST_F(MenuTest, DrawsTitleCommandsAndProgramDirectoryInTheirColours) {
  RunUntilWaiting();
  EXPECT_EQ(ScreenRow(3), Padded("              -=-=-=-=The Zembrel CONFIG V2.0=-=-=-=-"));
  EXPECT_EQ(ScreenRow(4), Padded(""));
  EXPECT_EQ(ScreenRow(5), Padded(std::string(1, kMarker) +
                                 " (I)nstall The Zembrel to LORD's In Game Module Section"));
  EXPECT_EQ(ScreenRow(6), Padded("  (U)ninstall The Zembrel from LORD's In Game Module Section"));
  EXPECT_EQ(ScreenRow(7), Padded("  (Q)uit To Dos"));
  EXPECT_EQ(ScreenRow(8), Padded(""));
  EXPECT_EQ(ScreenRow(9), Padded("  Current Directory is C:\\DOORS\\QUOX\\."));

  // Colour codes take no column: after 14 blanks and eight frame characters the T stands in column
  // 23, in 10 from `0, and the h after it in 2 from `2.
  struct Cell {
    int column, row, foreground;
  } cells[] = {
      {15, 3, 2}, {23, 3, 10}, {24, 3, 2},  {42, 3, 15}, {46, 3, 2},  // title
      {3, 5, 2},  {4, 5, 10},  {5, 5, 2},                             // (I)nstall
      {4, 6, 10}, {5, 6, 2},   {4, 7, 10},  {5, 7, 2},                // (U) (Q)
      {3, 9, 10}, {24, 9, 15}, {38, 9, 10},                           // directory
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(ForegroundAt(cell.column, cell.row), cell.foreground)
        << "column " << cell.column << " row " << cell.row;
    EXPECT_EQ(BackgroundAt(cell.column, cell.row), 0);
  }
  EXPECT_EQ(console::ConsoleCursorStyle(), console::CursorStyle::kHidden);
}

TEST_F(MenuTest, EscAndQuitEndNormallyWithTheCallersScreenBack) {
  // PgDn ends the menu too: its scan code, 81, is also the code of 'Q'.
  const console::KeyEvent endings[] = {kEsc, Key('q'), Key('Q'), kPgDn};
  for (const console::KeyEvent& key : endings) {
    SCOPED_TRACE(static_cast<int>(key.code));
    StartAfresh();
    terminal_.PressKeys({key});
    runtime::ProgramEnd end = Run();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.style, runtime::EndStyle::kRestoreCaller);
    // RunInstaller saves the screen after writing "loading..", so the restored screen holds that
    // line, with the cursor on row 2.
    EXPECT_EQ(ScreenRow(1), Padded("loading.."));
    EXPECT_EQ(ScreenRow(3), Padded(""));
    EXPECT_EQ(console::ConsoleColumn(), 1);
    EXPECT_EQ(console::ConsoleRow(), 2);
    EXPECT_EQ(console::ConsoleCursorStyle(), console::CursorStyle::kUnderline);
  }
}

TEST_F(MenuTest, CommandsReturnToTheMenuWithTheMarkerWhereTheArrowsLeftIt) {
  WriteFileBytes(Lord("LORD.EXE"), "MZ");
  // Down twice to "Quit", then "I": no 3RDPARTY.DAT, "<MORE>", the menu.
  terminal_.PressKeys({kDown, kDown, Key('i'), kEnter, Key('x')});
  RunUntilWaiting();
  EXPECT_EQ(ScreenRow(3).substr(14, 8), "-=-=-=-=");
  // Two Downs took the marker from row 5 to row 7. The hot key leaves it there, and the selector
  // lives in the state, so the redrawn menu marks row 7 again.
  EXPECT_EQ(ScreenText(1, 7, 1), std::string(1, kMarker));
  EXPECT_EQ(ScreenText(1, 5, 1), " ");
  EXPECT_EQ(RowOf("ERROR MAN!"), 0);
  EXPECT_TRUE(FileExists(ModuleDir("QUOXCFG.CFG")));

  // Then "U" with no 3RDPARTY.DAT anywhere: the question, Esc, "<MORE>".
  terminal_.PressKeys({Key('u'), kEsc, Key('x'), kEnter});
  runtime::ProgramEnd end = Run();
  EXPECT_EQ(end.exit_code, 0);  // Enter on the marked "Quit"
}

TEST_F(MenuTest, PauseForKeyWritesOnlyThePromptAndItsErasure) {
  // Starting away from column 1 shows that the erasure returns to the prompt's own start: 5 to 11,
  // back to 5, blanks to 11, back to 5.
  console::ConsoleGoto(5, 12);
  // A colour other than 2, so that the 2 found afterwards must come from PauseForKey.
  colourtext::WriteColour("`4");
  terminal_.PressKeys({kUp});
  installer::PauseForKey(state());
  EXPECT_EQ(ScreenRow(12), Padded(""));
  EXPECT_EQ(console::ConsoleColumn(), 5);
  EXPECT_EQ(console::ConsoleRow(), 12);
  EXPECT_EQ(console::ConsoleAttribute() & 0x0F, 2);
  // An extended key leaves its scan code for the next read.
  EXPECT_EQ(console::ConsoleReadKey(), 72);
}

}  // namespace
}  // namespace installer_testing
