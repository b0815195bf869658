// Temporary files are created fresh: a symbolic link planted at a temporary's
// name (by another user of a shared LORD directory, say) is never followed,
// so nothing is written through it. Install and uninstall run with links at
// every temporary name, pointing at files of their own and at names that do
// not exist yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "install_tree.h"
#include "stress_driver.h"
#include "temp_dir.h"

namespace stress {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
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

}  // namespace
}  // namespace stress
