/*
 * Runs ParseCommandLine over two tables, one of command lines that parse and one of those that do
 * not, and compares the resulting fields or the exact error line. Separate tests cover --quiet,
 * --all and --json, which the first table does not compare, and the words after --. The last two
 * tests call TakeDefaultsFromEnvironment and HelpText directly; the first of these sets variables
 * of the whole process and clears them again.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Words = std::vector<std::string>;

// Each row: the words of a command line, and the options they give.
struct OptionsRow {
  Words words;
  Mode mode;
  // {} stands for an option not given; the parser tells that apart from an empty directory, which
  // it refuses.
  std::optional<std::string> lord_dir;
  // Three answers: {} when neither option was given, so the row with --no-announce expects false
  // and not {}.
  std::optional<bool> announce;
  bool delete_files, dry_run;
  std::string dosbox_conf, module_dir;
};
// Rows are filled by position, so a field put into the middle of OptionsRow shifts the rest of
// every row. The last row gives the UTF-8 bytes c3 9c and expects the single byte 9a, the same
// letter in code page 437.
const OptionsRow kOptionsRows[] = {
    {{}, Mode::kInteractive, {}, {}, false, false, "", ""},
    {{"--dosbox-conf", "d.conf"}, Mode::kInteractive, {}, {}, false, false, "d.conf", ""},
    {{"install"}, Mode::kInstall, {}, {}, false, false, "", ""},
    {{"install", "--lord-dir", "c:\\lord\\", "--no-announce"},
     Mode::kInstall,
     "c:\\lord\\",
     false,
     false,
     false,
     "",
     ""},
    {{"--module-dir=/m", "install", "--announce", "--dry-run", "--dosbox-conf=x"},
     Mode::kInstall,
     {},
     true,
     false,
     true,
     "x",
     "/m"},
    {{"uninstall", "--delete-files", "--lord-dir=D:\\G\\LORD\\"},
     Mode::kUninstall,
     "D:\\G\\LORD\\",
     {},
     true,
     false,
     "",
     ""},
    {{"status", "--module-dir", "/srv/q"}, Mode::kStatus, {}, {}, false, false, "", "/srv/q"},
    {{"install", "--help"}, Mode::kHelp, {}, {}, false, false, "", ""},
    {{"--version"}, Mode::kVersion, {}, {}, false, false, "", ""},
    {{"-h", "--version"}, Mode::kHelp, {}, {}, false, false, "", ""},
    // A directory of code page 437 letters, as the prompt takes them.
    {{"install", "--lord-dir", "C:\\SPIEL\xc3\x9c\\"},
     Mode::kInstall,
     "C:\\SPIEL\x9a\\",
     {},
     false,
     false,
     "",
     ""},
};

TEST(OptionsTest, SubcommandsAndTheirOptions) {
  std::string error;
  for (const OptionsRow& row : kOptionsRows) {
    SCOPED_TRACE(testing::PrintToString(row.words));
    std::optional<Options> options = ParseCommandLine(row.words, &error);
    // Stops the test on failure, because the checks after it read through the optional.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->mode, row.mode);
    EXPECT_EQ(options->lord_dir, row.lord_dir);
    EXPECT_EQ(options->announce, row.announce);
    EXPECT_EQ(options->delete_files, row.delete_files);
    EXPECT_EQ(options->dry_run, row.dry_run);
    EXPECT_EQ(options->dosbox_conf, row.dosbox_conf);
    EXPECT_EQ(options->module_dir, row.module_dir);
  }
}

TEST(OptionsTest, QuietHoldsForEveryModeBeforeOrAfterTheSubcommand) {
  // The last of these has no subcommand: --quiet is not in the parser's table of subcommand
  // options, so the interactive mode takes it too.
  for (const Words& words : {Words{"-q", "status"}, Words{"status", "--quiet"},
                             Words{"install", "--dry-run", "-q"}, Words{"--quiet"}}) {
    SCOPED_TRACE(testing::PrintToString(words));
    std::string error;
    std::optional<Options> options = ParseCommandLine(words, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->quiet);
  }
  std::string error;
  EXPECT_FALSE(ParseCommandLine({"status"}, &error)->quiet);
}

// Each row: a command line that is wrong, and the one line that says why.
const std::pair<Words, std::string> kUsageErrorRows[] = {
    {{"--frobnicate"}, "unknown option '--frobnicate'"},
    {{"instal"}, "unknown subcommand 'instal'; did you mean install?"},
    {{"UNINSTAL"}, "unknown subcommand 'UNINSTAL'; did you mean uninstall?"},
    {{"statsu"}, "unknown subcommand 'statsu'; did you mean status?"},
    {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
    {{"ins"}, "unknown subcommand 'ins'; did you mean install?"},  // the one it begins
    {{"st"}, "unknown subcommand 'st'"},                           // too short to guess
    {{"install", "--lord-di", "C:\\LORD\\"},
     "unknown option '--lord-di'; did you mean --lord-dir?"},
    {{"install", "-lord-dir=C:\\"}, "unknown option '-lord-dir=C:\\'; did you mean --lord-dir?"},
    {{"--quite", "status"}, "unknown option '--quite'; did you mean --quiet?"},
    {{"install", "--dry"}, "unknown option '--dry'; did you mean --dry-run?"},
    {{"install", "--announc"}, "unknown option '--announc'; did you mean --announce?"},
    {{"-x", "status"}, "unknown option '-x'"},
    {{"install", "status"}, "unexpected argument 'status'"},
    {{"install", "--lord-dir"}, "option '--lord-dir' needs a value"},
    {{"install", "--dry-run=yes"}, "option '--dry-run' takes no value"},
    {{"status", "--announce"}, "option '--announce' does not go with this subcommand"},
    {{"status", "--dry-run"}, "option '--dry-run' does not go with this subcommand"},
    {{"install", "--delete-files"}, "option '--delete-files' does not go with this subcommand"},
    {{"install", "--json"}, "option '--json' does not go with this subcommand"},
    {{"uninstall", "--all"}, "option '--all' does not go with this subcommand"},
    {{"status", "--jsn"}, "unknown option '--jsn'; did you mean --json?"},
    {{"--lord-dir", "C:\\LORD\\"}, "option '--lord-dir' needs a subcommand"},
    {{"install", "--announce", "--no-announce"},
     "--announce and --no-announce cannot both be given"},
    {{"install", "--lord-dir", ""}, "--lord-dir needs a directory"},
    {{"install", "--lord-dir", "C:\\LO\nRD\\"},
     "--lord-dir: the directory holds a control character"},
    {{"install", "--lord-dir", "C:\\\xe2\x82\xac\\"},
     "--lord-dir: the directory has characters DOS cannot show"},
    {{"install", "--lord-dir", "C:\\" + std::string(58, 'A')},
     "--lord-dir: at most 60 characters, as at the prompt"},
};

// Messages are compared whole, so a row without "did you mean" also proves that no guess is made:
// "-x" has one letter after its dash, and fewer than three are not guessed at.
TEST(OptionsTest, UsageErrorsSayWhatIsWrongInOneLine) {
  for (const auto& [words, message] : kUsageErrorRows) {
    // New for each row, so that a message left by the row before cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(ParseCommandLine(words, &error)) << testing::PrintToString(words);
    EXPECT_EQ(error, message);
  }
  std::string error;
  // 3 characters and 57 make 60, the longest accepted; the table's last row has one more.
  EXPECT_TRUE(ParseCommandLine({"install", "--lord-dir", "C:\\" + std::string(57, 'A')}, &error));
}

TEST(OptionsTest, TheStatusTakesAllAndJson) {
  std::string error;
  // The reverse of the usage text's order, which makes no difference to the parser.
  std::optional<Options> options = ParseCommandLine({"status", "--json", "--all"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->all);
  EXPECT_TRUE(options->json);
  // Each call starts from fresh Options, so --all from the call before does not carry over.
  options = ParseCommandLine({"status", "--json"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_FALSE(options->all);
  EXPECT_TRUE(options->json);
}

TEST(OptionsTest, WordsAfterTheEndOfOptionsAreNoOptions) {
  std::string error;
  // After -- the word goes to Subcommand and not to Option, so it is an error instead of a call
  // for help. No guess is added, as it is near none of the three subcommands.
  EXPECT_EQ(ParseCommandLine({"--", "--help"}, &error), std::nullopt);
  EXPECT_EQ(error, "unknown subcommand '--help'");
  std::optional<Options> options = ParseCommandLine({"--", "status"}, &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->mode, Mode::kStatus);
}

TEST(OptionsTest, TheEnvironmentFillsOnlyWhatTheOptionsLeaveOpen) {
  ::setenv("QUOXCFG_DOSBOX_CONF", "/env/dosbox.conf", 1);
  ::setenv("QUOXCFG_MODULE_DIR", "/env/quox", 1);
  // One field given and one left empty, so that a single call shows both outcomes.
  Options options;
  options.module_dir = "/given";
  TakeDefaultsFromEnvironment(&options);
  // EXPECT and not ASSERT: a mismatch still goes on to the unsetenv calls, so the variables do not
  // reach later tests.
  EXPECT_EQ(options.dosbox_conf, "/env/dosbox.conf");
  EXPECT_EQ(options.module_dir, "/given");
  ::unsetenv("QUOXCFG_DOSBOX_CONF");
  ::unsetenv("QUOXCFG_MODULE_DIR");
}

TEST(OptionsTest, TheHelpNamesEverySubcommandOptionAndExitCode) {
  const std::string help = HelpText();
  // A plain search anywhere in the help; a new option has to be added to this list to be looked
  // for.
  for (const char* word :
       {"install", "uninstall", "status", "--lord-dir", "--announce", "--no-announce",
        "--delete-files", "--dry-run", "--dosbox-conf", "--module-dir", "--help", "--version",
        "--quiet", "QUOXCFG_DOSBOX_CONF", "QUOXCFG_MODULE_DIR", "QUOXCFG_DRIVE_", "Zembrel.EXE"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  for (int code :
       {runtime::kExitDone, runtime::kExitCannotStart, runtime::kExitAlreadyInstalled,
        runtime::kExitNotInstalled, runtime::kExitLordNotFound, runtime::kExitNoModuleList,
        runtime::kExitBusy, runtime::kExitLongName, runtime::kExitNoDirectory,
        runtime::kExitPartlyInstalled, runtime::kExitNoModuleProgram, runtime::kExitNoDriveMap,
        runtime::kExitUsage, runtime::kExitInternal}) {
    // The spaces keep a number from matching inside a longer one: "  1 " is not found in "  10 ".
    // They also tie the test to the layout of the exit code table.
    EXPECT_NE(help.find("  " + std::to_string(code) + " "), std::string::npos) << code;
  }
  EXPECT_TRUE(help.starts_with(UsageText()));
}

}  // namespace
}  // namespace cli
