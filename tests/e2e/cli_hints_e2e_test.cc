// The hints for the mistakes made with directories on the command line,
// through the real binary: each says what went wrong and what to give
// instead, and changes nothing; a doubled backslash and a DOS path for the
// module directory are simply understood.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

// In `args` and `err`, {C} stands for the host directory of drive C:, {T}
// for a directory on no drive.
struct HintCase {
  const char* id;
  std::vector<std::string> args;
  int exit_code;
  std::string err;  // what its first line ends with (the usage follows a usage error)
  // Started as the program on the PATH, from the directory above drive C:.
  bool from_elsewhere = false;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.id; }

class CliHintTest : public testing::TestWithParam<HintCase> {};

const std::string kQuoteIt =
    "holds another option: the shell took the backslashes of a DOS path that was not quoted; "
    "quote it, with every backslash: ";

TEST_P(CliHintTest, SaysWhatToGiveAndChangesNothing) {
  const HintCase& c = GetParam();
  InstallTree tree;
  WriteSample(tree);
  ScopedTempDir elsewhere;
  const std::map<std::string, std::string> values = {{"{C}", NoSlash(tree.Drive(""))},
                                                     {"{T}", elsewhere.path()}};
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Filled(arg, values));
  CliCall call = InTree(tree, args);
  if (c.from_elsewhere) {
    call.argv[0] = QuoxcfgPath();
    call.cwd = RootOf(tree);
  }
  const std::string before = ListingOf(tree.Drive(""));
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
  const std::string line = run.err.substr(0, run.err.find('\n') + 1);
  EXPECT_TRUE(line.starts_with("quoxcfg: ") && line.ends_with(Filled(c.err, values)))
      << line << "does not end with\n"
      << Filled(c.err, values);
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

const HintCase kHintCases[] = {
    // bash's word for an unquoted --lord-dir C:\LORD\ --no-announce.
    {"LordDirHoldingAnOption",
     {"install", "--lord-dir", "C:LORD --no-announce"},
     64,
     "quoxcfg: --lord-dir: 'C:LORD --no-announce' " + kQuoteIt + "--lord-dir 'C:\\LORD\\'\n"},
    {"LordDirWithEqualsHoldingAnOption",
     {"status", "--lord-dir=C:LORD --all"},
     64,
     "quoxcfg: --lord-dir: 'C:LORD --all' " + kQuoteIt + "--lord-dir 'C:\\LORD\\'\n"},
    {"ModuleDirHoldingAnOption",
     {"install", "--module-dir", "C:DOORSQUOX --no-announce"},
     64,
     "quoxcfg: --module-dir: 'C:DOORSQUOX --no-announce' " + kQuoteIt +
         "--module-dir 'C:\\DOORSQUOX\\'\n"},
    {"LordDirAsAHostPath",
     {"install", "--lord-dir", "{C}/LORD/"},
     12,
     "; {C}/LORD/ is a host path, and --lord-dir wants the DOS path LORD sees: on the drive "
     "map that directory is C:\\LORD\\, so give --lord-dir 'C:\\LORD\\'\n"},
    {"LordDirAsAHostPathOnNoDrive",
     {"status", "--lord-dir", "{T}"},
     12,
     "; {T} is a host path, and --lord-dir wants the "
     "DOS path LORD sees; that directory is on no drive of the drive map: map its drive with "
     "QUOXCFG_DRIVE_<letter>=<host directory> or a mount line in --dosbox-conf FILE\n"},
    {"ModuleDirAsADosPathOnNoDirectory",
     {"install", "--module-dir", "C:\\DOORS\\NOPE\\"},
     1,
     "quoxcfg: the module directory C:\\DOORS\\NOPE\\ (--module-dir) is no directory on the drive "
     "map: there is no directory {C}/DOORS/NOPE\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliHintTest, testing::ValuesIn(kHintCases),
                         [](const testing::TestParamInfo<HintCase>& info) {
                           return std::string(info.param.id);
                         });

// A doubled backslash is one, as the install writes it; a DOS path names the
// module directory through the drive map.
TEST(CliHintTest, ADoubledBackslashAndADosModuleDirectoryAreUnderstood) {
  struct Case {
    std::vector<std::string> args;
    bool from_elsewhere;
  } const cases[] = {
      {{"install", "--lord-dir", "C:\\\\LORD\\\\"}, false},
      {{"install", "--module-dir", "C:\\DOORS\\QUOX\\"}, true},
      {{"--module-dir", "c:\\doors\\quox", "install", "--lord-dir", "C:/LORD//"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    InstallTree tree;
    WriteSample(tree);
    CliCall call = InTree(tree, c.args);
    if (c.from_elsewhere) {
      call.argv[0] = QuoxcfgPath();
      call.cwd = RootOf(tree);
    }
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    ExpectInstalledFiles(tree, true);
  }
}

}  // namespace
}  // namespace e2e
