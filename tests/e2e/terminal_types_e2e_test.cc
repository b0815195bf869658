// The menu on every common terminal type: the layout must come out the same
// row by row whatever the type's way of moving the cursor, wrapping at the
// last column or showing colours (or none).
#include <gtest/gtest.h>

#include <string>

#include "install_tree.h"

namespace e2e {
namespace {

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

TEST(TerminalTypesE2eTest, TheMenuHasItsLayoutOnEveryTerminalType) {
  const char* kTypes[] = {"xterm-256color", "xterm", "screen", "tmux-256color",
                          "linux",          "vt100", "vt220",  "ansi"};
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    InstallTree tree;
    PtyOptions options = tree.Options();
    options.env["TERM"] = type;
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("Current Directory is C:\\DOORS\\QUOX\\."));
    EXPECT_EQ(Trimmed(s.RowText(1)), "");
    EXPECT_EQ(Trimmed(s.RowText(3)), "              -=-=-=-=The Zembrel CONFIG V2.0=-=-=-=-");
    EXPECT_EQ(Trimmed(s.RowText(4)), "");
    EXPECT_EQ(Trimmed(s.RowText(5)),
              "\u221A (I)nstall The Zembrel to LORD's In Game Module Section");
    EXPECT_EQ(Trimmed(s.RowText(6)),
              "  (U)ninstall The Zembrel from LORD's In Game Module Section");
    EXPECT_EQ(Trimmed(s.RowText(7)), "  (Q)uit To Dos");
    EXPECT_EQ(Trimmed(s.RowText(9)), "  Current Directory is C:\\DOORS\\QUOX\\.");
    for (int row = 10; row <= 25; ++row) EXPECT_EQ(Trimmed(s.RowText(row)), "") << "row " << row;
    s.Type("i");
    ASSERT_TRUE(s.WaitForText("Directory : C:\\LORD\\"));
    EXPECT_EQ(Trimmed(s.RowText(11)), "  Please specify which directory LORD.EXE is in.");
    EXPECT_EQ(s.CursorRow(), 12);
    // A directory as long as the field: the line that names it fills the
    // last column and goes on on the next row.
    const std::string typed = "C:\\" + std::string(57, 'X');
    s.Type(typed);
    s.Send(Key::kEnter);
    ASSERT_TRUE(s.WaitForText("Try again please."));
    const std::string looking = "  Looking for " + typed + "LORD.EXE";
    int row = 1;
    while (row < 24 && s.RowText(row).rfind("  Looking for ", 0) != 0) ++row;
    EXPECT_EQ(s.RowText(row), looking.substr(0, 80));
    EXPECT_EQ(Trimmed(s.RowText(row + 1)), looking.substr(80));
    EXPECT_EQ(Trimmed(s.RowText(row + 3)), "   That Path is...... BAD!") << s.ScreenText();
    // The prompt again, from the rejected text; a new one replaces it.
    ASSERT_TRUE(
        s.WaitUntil([&] { return s.RowText(s.CursorRow()).find("  Directory : " + typed) == 0; }));
    s.Type("C:\\LORD\\");
    s.Send(Key::kEnter);
    ASSERT_TRUE(s.WaitForText("<MORE>"));  // no 3RDPARTY.DAT
    s.Type(" ");
    ASSERT_TRUE(s.WaitForText("Current Directory is"));
    s.Send(Key::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace e2e
