// The dry run's diffs: what patch applies turns the old text into the new
// one, byte for byte, in either form of the search (the shortest edits, or
// all replaced where that would cost too much); the headers are what diff
// prints; on a terminal nothing of a line reaches it as a control sequence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/diff_printer.h"
#include "cli/line_ends.h"
#include "temp_dir.h"

namespace cli {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// The length is where the seek to the end lands, and a given tail replaces that many of the last
// bytes instead of adding to them. The descriptor passes to the TextSource, which closes it.
TextSource SourceOf(const std::string& path, std::string tail = "") {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  return TextSource(fd, ::lseek(fd, 0, SEEK_END), std::move(tail));
}

// What PrintChange writes for the change of `old_bytes` into `new_bytes`
// (nullptr: no such file).
std::string Printed(const ScopedTempDir& dir, const std::string* old_bytes,
                    const std::string* new_bytes, DiffForm form, const DiffLimits& limits = {}) {
  if (old_bytes) WriteFileBytes(dir.Path("old"), *old_bytes);
  if (new_bytes) WriteFileBytes(dir.Path("new"), *new_bytes);
  // A missing file and an empty one are different cases here: the first has no source handed over
  // below, the second has a source of size 0.
  TextSource old_text = old_bytes ? SourceOf(dir.Path("old")) : TextSource();
  TextSource new_text = new_bytes ? SourceOf(dir.Path("new")) : TextSource();
  std::FILE* out = std::tmpfile();
  // The DOS name heads our own line and the host path goes into the diff's headers. A null source
  // on one side is what makes the change a creation or a deletion.
  const ChangedFile file{"C:\\LORD\\FILE.TXT", dir.Path("target"), old_bytes ? &old_text : nullptr,
                         new_bytes ? &new_text : nullptr};
  EXPECT_TRUE(PrintChange(out, form, file, limits));
  std::string text;
  std::rewind(out);
  // The character is kept in an int so that a 0xFF byte in the output is not taken for EOF.
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// The file `target` holds the old text, patch applies the diff in "/".
void ExpectPatchMakesTheNewText(const std::string& old_bytes, const std::string& new_bytes,
                                const DiffLimits& limits = {}) {
  ScopedTempDir dir;
  const std::string diff = Printed(dir, &old_bytes, &new_bytes, DiffForm::kExact, limits);
  WriteFileBytes(dir.Path("target"), old_bytes);
  WriteFileBytes(dir.Path("diff"), diff);
  // The header names are relative to the root, hence "cd /" and -p0, and patch passes over our own
  // line before them. The option keeps patch from leaving a backup beside the target. A failed run
  // stops here, since the target would then tell nothing.
  ASSERT_EQ(Run("cd / && patch -s -p0 --no-backup-if-mismatch < " + dir.Path("diff")), 0) << diff;
  EXPECT_EQ(ReadFileBytes(dir.Path("target")), new_bytes) << diff;
}

// What `diff -u` prints for the same change, with our line before it.
std::string DiffsOwn(const ScopedTempDir& dir, const std::string& old_bytes,
                     const std::string& new_bytes, const std::string& status) {
  WriteFileBytes(dir.Path("a"), old_bytes);
  WriteFileBytes(dir.Path("b"), new_bytes);
  // Without its leading slash the path matches the header name under test. Given as a label, it
  // also replaces the time stamp diff would print after a file name.
  const std::string label = dir.Path("target").substr(1);
  // The exit code is not looked at: diff returns 1 whenever the files differ, which is the normal
  // case here.
  Run("diff -u --label " + label + " --label " + label + " " + dir.Path("a") + " " + dir.Path("b") +
      " > " + dir.Path("out"));
  return "C:\\LORD\\FILE.TXT: " + status + "\n" + ReadFileBytes(dir.Path("out"));
}

std::string Lines(int from, int to, const char* end = "\r\n") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// `status` is what our own line says after the file name. A case sets it only when nothing but
// line ends changes.
struct DiffCase {
  const char* id;
  std::string old_bytes, new_bytes;
  std::string status = "changed";
};

const DiffCase kDiffCases[] = {
    {"Appended", Lines(1, 20), Lines(1, 22)},
    {"RemovedInTheMiddle", Lines(1, 20), Lines(1, 9) + Lines(12, 20)},
    {"TwoChangesFarApart", Lines(1, 30), Lines(2, 14) + "new\r\n" + Lines(15, 30) + "end\r\n"},
    {"TwoChangesCloseTogether", Lines(1, 20), Lines(1, 5) + Lines(7, 11) + Lines(13, 20)},
    {"RotatedAtBothEnds", Lines(1, 18), Lines(3, 18) + "a new message\r\n"},
    {"LastLineWithoutItsEnd", "one\r\ntwo", "one\r\ntwo\r\nthree\r\n"},
    {"LastLineLosesItsEnd", "one\r\ntwo\r\n", "one\r\ntwo",
     "line ends only: CR LF to no line end, 1 line"},
    {"EmptyToText", "", Lines(1, 3)},
    {"TextToEmpty", Lines(1, 3), ""},
    {"RepeatedLines", "x\r\nx\r\nx\r\n", "x\r\nx\r\nx\r\nx\r\n"},
    {"AllDifferent", Lines(1, 5), Lines(6, 12)},
    {"LineEndsAndALine", Lines(1, 4, "\n"), Lines(1, 2) + Lines(4, 4)},
};

class DiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, PrintsWhatDiffPrintsAndPatchApplies) {
  const DiffCase& c = GetParam();
  ScopedTempDir dir;
  // Both sides use the same directory, so the header names agree; the input files have different
  // names and do not overwrite each other.
  EXPECT_EQ(Printed(dir, &c.old_bytes, &c.new_bytes, DiffForm::kExact),
            DiffsOwn(dir, c.old_bytes, c.new_bytes, c.status));
  ExpectPatchMakesTheNewText(c.old_bytes, c.new_bytes);
}

TEST_P(DiffTest, AllReplacedWhereTheSearchWouldCostTooMuchStillApplies) {
  const DiffCase& c = GetParam();
  // One limit is tight and the other loose, then the reverse, so each is tried by itself. The
  // output is not compared with diff's, because replacing everything is not the shortest edit;
  // only the patched result has to match.
  ExpectPatchMakesTheNewText(c.old_bytes, c.new_bytes, {.max_lines = 2, .max_edits = 100});
  ExpectPatchMakesTheNewText(c.old_bytes, c.new_bytes, {.max_lines = 100, .max_edits = 1});
}

INSTANTIATE_TEST_SUITE_P(Cases, DiffTest, testing::ValuesIn(kDiffCases),
                         [](const testing::TestParamInfo<DiffCase>& info) {
                           // googletest wants these names unique and made of letters, digits and
                           // underscores, so a new case's id must keep to that.
                           return std::string(info.param.id);
                         });

TEST(DiffTest, ACreatedAndADeletedFileAreDiffedAgainstDevNull) {
  ScopedTempDir dir;
  const std::string text = Lines(1, 2);
  const std::string name = dir.Path("target").substr(1);
  EXPECT_EQ(Printed(dir, nullptr, &text, DiffForm::kExact),
            "C:\\LORD\\FILE.TXT: created\n--- /dev/null\n+++ " + name +
                "\n@@ -0,0 +1,2 @@\n+line 1\r\n+line 2\r\n");
  EXPECT_EQ(Printed(dir, &text, nullptr, DiffForm::kExact),
            "C:\\LORD\\FILE.TXT: deleted\n--- " + name + "\n+++ /dev/null\n@@ -1,2 +0,0 @@\n" +
                "-line 1\r\n-line 2\r\n");
}

TEST(DiffTest, TheTextBeforeAnAppendIsReadWithTheTailKeptAside) {
  ScopedTempDir dir;
  // The end-of-text mark was cut in place and lines appended after it.
  WriteFileBytes(dir.Path("file"), "line 1\r\nline 2\r\nnew\r\n");
  TextSource before(::open(dir.Path("file").c_str(), O_RDONLY), 17, "2\r\n\x1a");
  TextSource after = SourceOf(dir.Path("file"));
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(PrintChange(out, DiffForm::kExact, {"C:\\F", "/f", &before, &after}));
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  // The mark counts as a third old line without an LF, so it is removed with diff's note after it,
  // while the two lines before it stay as context.
  EXPECT_EQ(text,
            "C:\\F: changed\n--- f\n+++ f\n@@ -1,3 +1,3 @@\n line 1\r\n line 2\r\n-\x1a\n"
            "\\ No newline at end of file\n+new\r\n");
}

TEST(DiffTest, OnATerminalEveryByteIsShownAsTheScreenShowsIt) {
  ScopedTempDir dir;
  const std::string old_bytes = "plain\r\n";
  // Sent raw, the added line would clear the terminal's screen and set its window title. The byte
  // 0xB0 is not valid UTF-8 by itself, so it has to be translated as well.
  const std::string new_bytes = "plain\r\n\x1b[2J\x1b]0;owned\x07\xb0\r\nbare cr\r";
  const std::string shown = Printed(dir, &old_bytes, &new_bytes, DiffForm::kOnTerminal);
  // This covers the whole output, so the printer may not add escape sequences of its own in this
  // form either.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
  // Each byte becomes its code page 437 picture: 1B a left arrow, 07 a bullet, B0 a light shade.
  // The CR LF of the line is shown as a plain LF.
  EXPECT_NE(shown.find("\n+\u2190[2J\u2190]0;owned\u2022\u2591\n"), std::string::npos) << shown;
  // A CR that ends a line without an LF is no line end: it is shown.
  EXPECT_NE(shown.find("\n+bare cr\u266a\n\\ No newline at end of file\n"), std::string::npos)
      << shown;
}

TEST(DiffTest, OnATerminalAVeryLongLineIsCutAndSaysSo) {
  ScopedTempDir dir;
  const std::string old_bytes = "short\r\n";
  const std::string new_bytes = "short\r\n" + std::string(3 * kShownLineBytes, 'x') + "\r\n";
  const std::string shown = Printed(dir, &old_bytes, &new_bytes, DiffForm::kOnTerminal);
  // The 1000 bytes leave room for our line, the headers, the context line and the note about the
  // cut.
  EXPECT_LT(shown.size(), kShownLineBytes + 1000);
  // The note counts the line with its end: 3 * 65536 + 2 = 196610. The number is written out, so
  // it must change together with kShownLineBytes.
  EXPECT_NE(shown.find(std::string(100, 'x') + " [cut: the line has 196610 bytes, the first " +
                       std::to_string(kShownLineBytes) + " shown]\n"),
            std::string::npos);
  // Into a pipe the line is whole, for patch.
  EXPECT_GT(Printed(dir, &old_bytes, &new_bytes, DiffForm::kExact).size(), 3 * kShownLineBytes);
}

TEST(DiffTest, AFileWhoseOnlyChangeIsItsLineEndsGetsOneLineOnATerminal) {
  ScopedTempDir dir;
  // The 12 lines differ only by the CR before each LF.
  const std::string old_bytes = Lines(1, 12, "\n"), new_bytes = Lines(1, 12);
  EXPECT_EQ(Printed(dir, &old_bytes, &new_bytes, DiffForm::kOnTerminal),
            "C:\\LORD\\FILE.TXT: line ends only: LF to CR LF, 12 lines\n");
  // Into a pipe the same line heads the diff that patch applies.
  EXPECT_EQ(Printed(dir, &old_bytes, &new_bytes, DiffForm::kExact),
            DiffsOwn(dir, old_bytes, new_bytes, "line ends only: LF to CR LF, 12 lines"));
  // The summary line before the headers must not keep patch from changing all 12 line ends.
  ExpectPatchMakesTheNewText(old_bytes, new_bytes);
}

struct LineEndCase {
  const char* old_bytes;
  const char* new_bytes;
  const char* described;  // nullptr: more than the line ends changed
};

TEST(LineEndsTest, TellsHowTheLineEndsChangedWhenNothingElseDid) {
  // A lone CR ends a line here too, and only lines whose end differs are counted: in the second
  // case the third line already has CR LF, so 2 and not 3. Equal texts give nullptr as well, and
  // so does a lost empty line, as in the last case.
  const LineEndCase cases[] = {
      {"a\nb\n", "a\r\nb\r\n", "LF to CR LF, 2 lines"},
      {"a\rb\nc\r\n", "a\r\nb\r\nc\r\n", "LF and CR to CR LF, 2 lines"},
      {"a\r\nb", "a\r\nb\r\n", "no line end to CR LF, 1 line"},
      {"a\r\nb\r\n", "a\nb\n", "CR LF to LF, 2 lines"},
      {"a\nb\n", "a\r\nc\r\n", nullptr},
      {"a\nb\n", "a\r\nb\r\nc\r\n", nullptr},
      {"a\r\n", "a\r\n", nullptr},
      {"a\n\n", "a\r\n", nullptr},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.old_bytes);
    ScopedTempDir dir;
    WriteFileBytes(dir.Path("a"), c.old_bytes);
    WriteFileBytes(dir.Path("b"), c.new_bytes);
    const TextSource a = SourceOf(dir.Path("a")), b = SourceOf(dir.Path("b"));
    const auto change = OnlyLineEnds(a, 0, a.size(), b, 0, b.size());
    // "(more)" stands for no result on both sides, so an empty answer matches a nullptr in the
    // table.
    EXPECT_EQ(change ? DescribeLineEnds(*change) : "(more)", c.described ? c.described : "(more)");
  }
}

TEST(DiffHeaderNameTest, IsRelativeToTheRootAndQuotedAsPatchReadsIt) {
  // Only the leading slash goes, which fits patch run in "/" with -p0. A plain name gets no
  // quotes.
  EXPECT_EQ(DiffHeaderName("/srv/dos/c/LORD/MAINT.BAT"), "srv/dos/c/LORD/MAINT.BAT");
  // A space is enough to have the whole name quoted.
  EXPECT_EQ(DiffHeaderName("/srv/my doors/Bar.txt"), "\"srv/my doors/Bar.txt\"");
  // A control byte without a short escape is written as three octal digits, 0x1B as \033, while
  // tab, quote and backslash get their C escapes.
  EXPECT_EQ(DiffHeaderName("/srv/\x1b[2J/\"a\\b\"\t"), "\"srv/\\033[2J/\\\"a\\\\b\\\"\\t\"");
  // The valid UTF-8 pair for the accented letter stays as it is; the stray 0xFF becomes \377.
  EXPECT_EQ(DiffHeaderName("/srv/caf\xc3\xa9/x\xff"), "\"srv/caf\xc3\xa9/x\\377\"");
}

}  // namespace
}  // namespace cli
