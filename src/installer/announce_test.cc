/*
 * These tests write news and bar files into the fixture's LORD directory, run AnnounceModule on it
 * and compare the resulting bytes. The cases of a table share one directory, so each writes its
 * input file afresh before the call.
 */
#include "installer/announce.h"

#include "dosfiles/text_kinds.h"
#include "installer_fixture.h"
#include "open_descriptors.h"

namespace installer_testing {
namespace {

using testing_support::OpenDescriptors;

using AnnounceTest = InstallerTest;

// Both ends are included; a from above to gives an empty string.
std::string Lines(int from, int to, const char* end = "\r\n") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// Stands for what the copy writes once the old conversation has run out, as reading past its end
// gives empty lines.
std::string EmptyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\r\n";
  return text;
}

TEST_F(AnnounceTest, TheBarConversationKeepsEighteenLinesWithTheNewMessageLast) {
  const std::string long_line(300, 'w');
  const std::string huge(3 * dosfiles::kReadBlockBytes + 5, 'h');  // passed whole, part by part
  // Two lines are dropped, the next 16 copied and two added. Five lines thus leave three, and 13
  // empty ones make up the 16; of 20 lines, the last two are lost. Line ends come out as CR LF
  // even where the input had only LF.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"18 lines", Lines(1, 18), Lines(3, 18) + kBarMessage},
      {"5 lines", Lines(1, 5), Lines(3, 5) + EmptyLines(13) + kBarMessage},
      {"20 lines", Lines(1, 20), Lines(3, 18) + kBarMessage},
      {"empty", "", EmptyLines(16) + kBarMessage},
      {"LF only", Lines(1, 18, "\n"), Lines(3, 18) + kBarMessage},
      {"a long line", "a\r\nb\r\n" + long_line + "\r\n" + Lines(4, 18),
       long_line + "\r\n" + Lines(4, 18) + kBarMessage},
      {"lines of megabytes, dropped and kept", huge + "\r\nb\r\n" + huge + "\r\n" + Lines(4, 18),
       huge + "\r\n" + Lines(4, 18) + kBarMessage},
      {"Ctrl-Z ends the text", Lines(1, 4) + "\x1aline 5\r\n",
       Lines(3, 4) + EmptyLines(14) + kBarMessage},
  };
  // Counted before the first run, so a descriptor left open by any case shows as a difference.
  const int descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Lord("Bar.txt"), c.before);
    // A leftover copy must not disturb the run, and must be gone afterwards.
    WriteFileBytes(Lord("BAR1.BAK"), "stale");
    installer::AnnounceModule("C:\\LORD\\");
    EXPECT_EQ(ReadFileBytes(Lord("Bar.txt")), c.after);
    EXPECT_FALSE(FileExists(Lord("BAR1.BAK")));
    EXPECT_FALSE(FileExists(Lord("LOGNOW.TXT")));  // never created
    // The old bar file, let go of after the step, is closed.
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

// An unfinished last line is ended before the item is added, and a closing Ctrl-Z is removed,
// since text after it would not be read.
TEST_F(AnnounceTest, TheNewsItemIsAppendedOnlyToAnExistingNewsFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty", "", kNewsItem},
      {"ended", "old news\r\n", "old news\r\n" + kNewsItem},
      {"unended", "old news", "old news\r\n" + kNewsItem},
      {"Ctrl-Z mark", "old news\r\n\x1a", "old news\r\n" + kNewsItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Lord("LOGNOW.TXT"), c.before);
    installer::AnnounceModule("C:\\LORD\\");
    EXPECT_EQ(ReadFileBytes(Lord("LOGNOW.TXT")), c.after);
    EXPECT_FALSE(FileExists(Lord("BAR1.BAK")));  // no bar file: nothing made
  }
}

TEST_F(AnnounceTest, TheBarFileKeepsItsHostSpelling) {
  WriteFileBytes(Lord("bar.TXT"), Lines(1, 18));
  installer::AnnounceModule("C:\\LORD\\");
  EXPECT_EQ(ReadFileBytes(Lord("bar.TXT")), Lines(3, 18) + kBarMessage);
  // The rewrite must go to the name found on disk, not add a second file under the spelling used
  // in the code.
  EXPECT_FALSE(FileExists(Lord("Bar.txt")));
}

}  // namespace
}  // namespace installer_testing
