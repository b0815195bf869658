// Mount lines as DOSBox reads them: each form of a table run in DOSBox
// itself (headless) and read by the program's parser, and the two must
// agree on what drive C: is. DOSBox shows its C: by the mark file it finds
// there. Which configuration DOSBox reads when started without -conf is
// shown the same way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <string>

#include "cli_fixtures.h"
#include "dosfiles/dosbox_conf.h"

namespace e2e {
namespace {

// Directories with a mark each, as drive C: may show them: {B} is their base.
const std::map<std::string, std::string> kMarks = {
    {"a", "A"}, {"b c", "BC"}, {"start/rel", "REL"}, {"home/a", "HOMEA"}};

bool HaveDosbox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

class MountTree {
 public:
  MountTree() {
    for (const auto& [dir, mark] : kMarks) WriteFileBytes(temp_.Path(dir + "/MARK.TXT"), mark);
    testing_support::MakeDirs(temp_.Path("out"));
  }
  std::string Base() const { return NoSlash(temp_.path()); }
  std::string Path(const std::string& name) const { return temp_.Path(name); }

  // What DOSBox, started in start/ with home/ as its home, shows as C:.
  std::string DosboxDriveC(const std::string& conf) const {
    ::unlink(temp_.Path("out/RESULT.TXT").c_str());
    const std::string command = std::string("'") + QUOX_SHOW_DRIVE_C + "' '" + Path("start") +
                                "' '" + Path("home") + "' '" + Path("out") + "' " +
                                (conf.empty() ? "" : "'" + conf + "'") + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string shown;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) shown += buffer;
    if (pipe != nullptr) ::pclose(pipe);
    return shown;
  }

  // The mark of the host directory the parser gives C:, or NONE.
  std::string MarkOf(const dosfiles::DosboxDrive& drive) const {
    if (!drive.mounted) return "NONE";
    for (const auto& [dir, mark] : kMarks) {
      if (drive.host_dir == Base() + "/" + dir) return mark;
    }
    return "elsewhere: " + drive.host_dir;
  }

  std::string DosboxVersion() const { return ReadFileBytes(temp_.Path("out/dosbox.log")); }

 private:
  ScopedTempDir temp_;
};

struct MountRow {
  const char* id;
  std::string lines;  // of [autoexec]; {B}: the base of the marked directories
  std::string c;      // the mark DOSBox shows as C:, or NONE
};

void PrintTo(const MountRow& row, std::ostream* os) { *os << row.id; }

class DosboxMountsTest : public testing::TestWithParam<MountRow> {};

TEST_P(DosboxMountsTest, TheParserMapsDriveCAsDosboxMountsIt) {
  if (!HaveDosbox()) GTEST_SKIP() << "dosbox is not installed";
  const MountRow& row = GetParam();
  const MountTree tree;
  const std::string conf = tree.Path("dosbox.conf");
  WriteFileBytes(conf, "[autoexec]\n" + Filled(row.lines, {{"{B}", tree.Base()}}) + "\n");
  EXPECT_EQ(tree.DosboxDriveC(conf), row.c) << "DOSBox";

  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", tree.Path("home").c_str(), 1);
  dosfiles::DosboxDrives drives;
  std::string error;
  ASSERT_TRUE(dosfiles::ReadDosboxConf(conf, &drives, &error)) << error;
  ::setenv("HOME", saved_home.c_str(), 1);
  // DOSBox takes a relative path from the directory it is started in, which
  // the program cannot know: it maps nothing, and says so.
  if (row.c == "REL") {
    EXPECT_EQ(tree.MarkOf(drives.drives[2]), "NONE");
    EXPECT_NE(drives.drives[2].unmapped_note.find("relative path"), std::string::npos);
  } else {
    EXPECT_EQ(tree.MarkOf(drives.drives[2]), row.c) << "the parser";
  }
}

const MountRow kMountRows[] = {
    {"Plain", "mount c {B}/a", "A"},
    {"QuotedPathWithABlank", "MOUNT C \"{B}/b c\"", "BC"},
    {"AQuoteInsideAWordIsACharacter", "mount c {B}/\"b c\"", "NONE"},
    {"AClosingQuoteEndsTheWord", "mount c \"{B}/b c\"x", "BC"},
    {"AQuoteLeftOpenRunsToTheEnd", "mount c \"{B}/b c", "BC"},
    {"TypeBeforeTheLetter", "mount -t dir c {B}/a", "A"},
    {"TypeAfterThePath", "mount c \"{B}/b c\" -t dir", "BC"},
    {"TypeInUpperCaseIsNoType", "mount c {B}/a -t DIR", "NONE"},
    {"CdromType", "mount c {B}/a -t cdrom", "A"},
    {"FreeSizeBeforeTheLetter", "mount -freesize 10 c {B}/a", "A"},
    {"LabelBeforeTheLetterTakesItsPlace", "mount -label x c {B}/a", "NONE"},
    {"AnUnknownOptionIsAWord", "mount -foo c {B}/a", "NONE"},
    {"TextAfterTheHashIsIgnored", "mount c {B}/a # the game", "A"},
    {"ALineBeginningWithAHash", "# mount c {B}/a", "NONE"},
    {"ATabBetweenWords", "mount c\t{B}/a", "NONE"},
    {"ATabAfterTheCommand", "mount\tc\t{B}/a", "NONE"},
    {"AtSign", "@mount c {B}/a", "A"},
    {"AtSignAndABlank", "@ mount c {B}/a", "A"},
    {"CaseOfTheCommandAndTheLetter", "MoUnT C: {B}/a", "A"},
    {"ByItsFileName", "z:\\mount.com c {B}/a", "A"},
    {"Redirected", "mount c {B}/a > nul", "A"},
    {"Piped", "mount c {B}/a|echo", "A"},
    {"HomeDirectory", "mount c ~/a", "HOMEA"},
    {"Unmounted", "mount c {B}/a\nmount -u c", "NONE"},
    {"UnmountedInUpperCase", "mount c {B}/a\nmount -U c", "NONE"},
    {"UnmountWithoutALetterIsNone", "mount c {B}/a -u", "A"},
    {"ASecondMountIsRefused", "mount c {B}/a\nmount c \"{B}/b c\"", "A"},
    {"MountedAgainAfterAnUnmount", "mount c {B}/a\nmount -u c\nmount c \"{B}/b c\"", "BC"},
    {"AMissingDirectory", "mount c {B}/missing", "NONE"},
    {"AMissingDirectoryLeavesTheLetterFree", "mount c {B}/missing\nmount c {B}/a", "A"},
    {"AMissingDirectoryLater", "mount c {B}/a\nmount c {B}/missing", "A"},
    {"ARelativePath", "mount c rel", "REL"},
    {"ARelativePathUpwards", "mount c ../start/rel", "REL"},
};

INSTANTIATE_TEST_SUITE_P(Forms, DosboxMountsTest, testing::ValuesIn(kMountRows),
                         [](const testing::TestParamInfo<MountRow>& info) {
                           return std::string(info.param.id);
                         });

// Started without -conf, DOSBox reads dosbox.conf in its working directory,
// else ~/.dosbox/ under its own version's name: the program reads the same.
TEST(DosboxDefaultConfTest, TheProgramReadsTheConfigurationDosboxPicks) {
  if (!HaveDosbox()) GTEST_SKIP() << "dosbox is not installed";
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;  // below the tree: the mount of C:
    std::string c;
  } rows[] = {
      {"the working directory's first",
       {{"start/dosbox.conf", "a"}, {"home/.dosbox/dosbox-0.74-3.conf", "b c"}},
       "A"},
      {"then only its own version's",
       {{"home/.dosbox/dosbox-0.74.conf", "a"},
        {"home/.dosbox/dosbox-0.74-3.conf", "b c"},
        {"home/.dosbox/dosbox-SVN.conf", "a"}},
       "BC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const MountTree tree;
    for (const auto& [file, dir] : row.files)
      WriteFileBytes(tree.Path(file), "[autoexec]\nmount c \"" + tree.Base() + "/" + dir + "\"\n");
    const std::string shown = tree.DosboxDriveC("");
    if (tree.DosboxVersion().find("DOSBox version 0.74-3") == std::string::npos)
      GTEST_SKIP() << "not DOSBox 0.74-3: " << tree.DosboxVersion();
    EXPECT_EQ(shown, row.c) << "DOSBox";

    testing_support::ScopedWorkingDirectory cwd(tree.Path("start"));
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    ::setenv("HOME", tree.Path("home").c_str(), 1);
    dosfiles::DosboxDrives drives;
    std::string path;
    std::vector<std::string> notes;
    EXPECT_TRUE(dosfiles::ReadDefaultDosboxConf(&drives, &path, &notes));
    ::setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(tree.MarkOf(drives.drives[2]), row.c) << "the program, from " << path;
  }
}

}  // namespace
}  // namespace e2e
