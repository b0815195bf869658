// Temporary files are created fresh: a symbolic link planted at a temporary's
// name (by another user of a shared LORD directory, say) is never followed,
// so nothing is written through it. Install and uninstall run with links at
// every temporary name, pointing at files of their own and at names that do
// not exist yet. A dry run copies such links into its scratch directory,
// and its copies must never lead out of it either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::FileExists;
using testing_support::NamesIn;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

struct PlantedLink {
  std::string dir;   // "LORD" or "MODULE"
  std::string name;  // the temporary's name
};

const std::vector<PlantedLink> kLinks = {
    {"LORD", "3RDPARTY.HOL"}, {"LORD", "MAINT.HOL"},     {"LORD", "BAR1.BAK"},
    {"LORD", "QUOX.$$$"},     {"MODULE", "QUOXCFG.$$$"},
};

std::string LinkPath(const e2e::InstallTree& tree, const PlantedLink& link) {
  return link.dir == "LORD" ? tree.Lord(link.name) : tree.ModuleDir(link.name);
}

// Each link points at a victim outside the trees the program works in: the
// even ones at an existing file, the odd ones at a name that does not exist.
std::string Victim(const e2e::InstallTree& tree, size_t i) {
  return tree.Lord("../VICTIM" + std::to_string(i));
}

void PlantLinks(const e2e::InstallTree& tree) {
  for (size_t i = 0; i < kLinks.size(); ++i) {
    unlink(LinkPath(tree, kLinks[i]).c_str());
    if (i % 2 == 0) WriteFileBytes(Victim(tree, i), "victim " + std::to_string(i) + "\r\n");
    ASSERT_EQ(symlink(Victim(tree, i).c_str(), LinkPath(tree, kLinks[i]).c_str()), 0);
  }
}

void ExpectVictimsUntouched(const e2e::InstallTree& tree) {
  for (size_t i = 0; i < kLinks.size(); ++i) {
    SCOPED_TRACE(kLinks[i].name);
    if (i % 2 == 0) {
      EXPECT_EQ(ReadFileBytes(Victim(tree, i)), "victim " + std::to_string(i) + "\r\n");
    } else {
      EXPECT_FALSE(FileExists(Victim(tree, i))) << "a file was created through the link";
    }
  }
}

TEST(StressTemporaryLinkTest, NothingIsWrittenThroughALinkAtATemporarysName) {
  e2e::InstallTree tree;
  const std::string others = "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n";
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), others);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "News\r\n");
  WriteFileBytes(tree.Lord("Bar.txt"), e2e::BarLines(1, 18));

  PlantLinks(tree);
  Outcome install = DriveRun(tree.Options(), 'i');
  EXPECT_EQ(install.exit_code, 0) << install.seen << install.screen;
  ExpectVictimsUntouched(tree);
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), others + e2e::kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), e2e::kLauncher);
  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), "C:\\LORD\\\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")).substr(0, 7), "line 3\r");

  PlantLinks(tree);
  Outcome uninstall = DriveRun(tree.Options(), 'u');
  EXPECT_EQ(uninstall.exit_code, 0) << uninstall.seen << uninstall.screen;
  ExpectVictimsUntouched(tree);
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), others);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
}

// A dry run works on copies laid out beneath its scratch directory in
// $TMPDIR. Links of the game's user, at the temporaries or at the bar file,
// that climb above the scratch directory (by "..", which the copy must stop
// at its own root) and then run down a directory link in $TMPDIR towards a
// directory of someone else's must leave that directory as it was: the copy
// is made beneath its scratch directory, never through a link.
TEST(StressTemporaryLinkTest, ADryRunsCopiesOfPlantedLinksStayInItsScratchDirectory) {
  struct Case {
    const char* name;     // the link, in the LORD directory
    bool absolute;        // "/../../..." rather than "../../..."
    const char* command;  // the dry run's subcommand
  };
  const Case cases[] = {
      {"3RDPARTY.HOL", true, "uninstall"},
      {"MAINT.HOL", false, "uninstall"},
      {"BAR1.BAK", true, "install"},
      {"Bar.txt", true, "install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::InstallTree tree;
    const bool listed = std::string(c.command) == "uninstall";
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                   listed ? "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n" + e2e::kEntryLines
                          : "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n");
    WriteFileBytes(tree.Lord("MAINT.BAT"),
                   listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
    WriteFileBytes(tree.Lord("Bar.txt"), e2e::BarLines(1, 18));
    if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), e2e::kLauncher);
    // The shared $TMPDIR holds the game's file and a link to the victim.
    ScopedTempDir tmp;
    ScopedTempDir victim;
    WriteFileBytes(tmp.Path("y.sh"), e2e::BarLines(1, 18));
    const std::string tmp_below_root = tmp.path().substr(1);  // "tmp/quoxcfg-test-..."
    const std::string first = tmp_below_root.substr(0, tmp_below_root.find('/'));
    ASSERT_EQ(::symlink(victim.path().c_str(), tmp.Path(first).c_str()), 0);
    std::string climb = c.absolute ? "/../.." : "..";
    for (int i = 0; i < 40; ++i) climb += "/..";
    const std::string text = climb + "/" + tmp_below_root + "/y.sh";
    ::unlink(tree.Lord(c.name).c_str());
    ASSERT_EQ(::symlink(text.c_str(), tree.Lord(c.name).c_str()), 0);
    const std::string game_file = ReadFileBytes(tmp.Path("y.sh"));

    e2e::PtyOptions options = tree.Options();
    options.argv = {tree.ModuleDir("quoxcfg"), c.command, "--dry-run"};
    if (!listed) options.argv.push_back("--announce");
    options.env["TMPDIR"] = tmp.path();
    e2e::PtySession session(options);
    const int exit_code = session.WaitExit();
    EXPECT_TRUE(exit_code == 0 || exit_code == 5) << exit_code << "\n" << session.ScreenText();

    EXPECT_TRUE(NamesIn(victim.path()).empty()) << "the dry run wrote through a link";
    EXPECT_EQ(NamesIn(tmp.path()), (std::vector<std::string>{first, "y.sh"}))
        << "the dry run left files in $TMPDIR";
    EXPECT_EQ(ReadFileBytes(tmp.Path("y.sh")), game_file);
    EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")), e2e::BarLines(1, 18));
  }
}

}  // namespace
}  // namespace stress
