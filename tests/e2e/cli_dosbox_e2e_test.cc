// The drive map from DOSBox's configuration, and the notes a script sees,
// through the real binary run as a script runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// The drive map from a DOSBox configuration file.

struct ConfCase {
  // Ends the test's name, as in ".../Plain", so each id must be unique and hold only letters,
  // digits and underscores.
  const char* id;
  std::string conf;             // {C}: drive C:'s host directory, {ROOT}: the directory holding it
  bool blank_in_drive = false;  // drive C:'s host directory is "<root>/dos c"
  std::map<std::string, std::string> env = {};  // {C} and {ROOT} as above
  std::string note = "";                        // the whole standard error; {CONF}: the file
  // Which way the configuration reaches the program: before the subcommand, after it, joined to
  // the option by an equals sign, through QUOXCFG_DOSBOX_CONF, or as a bare name looked up from
  // the working directory.
  enum { kOption, kOptionAfter, kOptionEquals, kEnvironment, kRelativeOption } how = kOption;
};

// gtest finds this overload by argument-dependent lookup and shows the id when a case fails, in
// place of the struct's raw bytes.
void PrintTo(const ConfCase& c, std::ostream* os) { *os << c.id; }

// Moves drive C: to "<root>/dos c", leaving a link at the old name so that
// the tree's own paths still reach its files.
void PutABlankInTheDrivePath(const InstallTree& tree) {
  // The ASSERTs below return from this helper only, not from the test that calls it, so callers
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  const std::string root = RootOf(tree);
  ASSERT_EQ(::rename((root + "/C").c_str(), (root + "/dos c").c_str()), 0);
  // The link's target is relative, so it resolves beside the link itself, in the tree's root.
  ASSERT_EQ(::symlink("dos c", (root + "/C").c_str()), 0);
}

class CliDosboxConfTest : public testing::TestWithParam<ConfCase> {};

// Each case fills its template with this run's real paths, hands the file over in its own way and
// runs status on an installed tree. Output and notes are compared whole, so a stray extra line
// fails the case too.
TEST_P(CliDosboxConfTest, StatusUsesTheDriveTheConfigurationMounts) {
  const ConfCase& c = GetParam();
  InstallTree tree;
  WriteInstalled(tree);
  const std::string root = RootOf(tree);
  if (c.blank_in_drive) {
    ASSERT_NO_FATAL_FAILURE(PutABlankInTheDrivePath(tree));
  }
  // The expected status names the directory as the configuration mounts it, "/dos c" and not the
  // link "/C" that also leads there.
  const std::string drive = root + (c.blank_in_drive ? "/dos c" : "/C");
  const std::string conf_path = root + "/conf/dosbox.conf";
  const std::map<std::string, std::string> values = {{"{C}", drive}, {"{ROOT}", root}};
  testing_support::MakeDirs(root + "/conf");
  // The file lies beside drive C:'s directory, not in it, and is written only now because its text
  // needs the final drive path.
  WriteFileBytes(conf_path, Filled(c.conf, values));

  CliCall call;
  call.argv = {tree.ModuleDir("quoxcfg")};
  // Starting in the root directory keeps a lookup relative to the working directory from finding
  // the tree by luck. The relative case below moves to the configuration's own directory instead.
  call.cwd = "/";
  // What {CONF} becomes in an expected note: the path just as the case hands it over.
  std::string conf_arg = conf_path;
  switch (c.how) {
    case ConfCase::kOption:
      call.argv.insert(call.argv.end(), {"--dosbox-conf", conf_path, "status"});
      break;
    case ConfCase::kOptionAfter:
      call.argv.insert(call.argv.end(), {"status", "--dosbox-conf", conf_path});
      break;
    case ConfCase::kOptionEquals:
      call.argv.insert(call.argv.end(), {"--dosbox-conf=" + conf_path, "status"});
      break;
    case ConfCase::kEnvironment:
      call.argv.push_back("status");
      call.env["QUOXCFG_DOSBOX_CONF"] = conf_path;
      break;
    case ConfCase::kRelativeOption:
      call.cwd = root + "/conf";
      conf_arg = "dosbox.conf";
      call.argv.insert(call.argv.end(), {"--dosbox-conf", conf_arg, "status"});
      break;
  }
  // Applied after the switch, so a case's own variables have the last word. HOME set to {ROOT},
  // for instance, makes ~/C the tree's drive C:.
  for (const auto& [name, value] : c.env) call.env[name] = Filled(value, values);
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.out, InstalledStatusOn(drive));
  EXPECT_EQ(run.err, Filled(c.note, {{"{CONF}", conf_arg}}));
}

const ConfCase kConfCases[] = {
    {"Plain", "[autoexec]\nmount c {C}\n"},
    {"QuotedPathWithABlank", "[autoexec]\r\nmount c \"{C}\"\r\n", true},
    {"HomeDirectory", "[autoexec]\nmount c ~/C\n", false, {{"HOME", "{ROOT}"}}},
    {"RelativeConfigurationPath",
     "[autoexec]\nmount c {C}\n",
     false,
     {},
     "",
     ConfCase::kRelativeOption},
    {"TypeBeforeTheLetter", "[autoexec]\nmount -t dir c {C}\n"},
    {"TypeAfterThePath", "[autoexec]\nmount c {C} -t dir\n"},
    {"AtSign", "[autoexec]\n@mount c {C} >nul\n"},
    {"UpperCase", "[AUTOEXEC]\nMOUNT C: {C}\n"},
    {"OnlyTheAutoexecSection",
     "[dosbox]\nmount c /nonexistent/wrong\n[autoexec]\nmount c {C}\n[serial]\nmount c /wrong\n"},
    {"AMissingDirectoryLeavesTheLetterFree",
     "[autoexec]\nmount c /nonexistent/first\nmount c {C}\n"},
    {"TheFirstMountOfALetterStays",
     "[autoexec]\nmount c {C}\nmount c /nonexistent/second\n",
     false,
     {},
     "quoxcfg: {CONF}:3: drive C: is mounted already by line 2, so DOSBox refuses "
     "this line (mount -u c first)\n"},
    {"ImageNoted",
     "[autoexec]\nmount c {C}\nimgmount d x.iso -t iso\n",
     false,
     {},
     "quoxcfg: {CONF}:3: drive D: is a disk image (imgmount); its files cannot be edited from "
     "here\n"},
    {"VariableWinsOverTheConfiguration",
     "[autoexec]\nmount c /nonexistent/conf\n",
     false,
     {{"QUOXCFG_DRIVE_C", "{C}"}}},
    {"OptionAfterTheSubcommand",
     "[autoexec]\nmount c {C}\n",
     false,
     {},
     "",
     ConfCase::kOptionAfter},
    {"OptionWithEquals", "[autoexec]\nmount c {C}\n", false, {}, "", ConfCase::kOptionEquals},
    {"Environment", "[autoexec]\nmount c {C}\n", false, {}, "", ConfCase::kEnvironment},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliDosboxConfTest, testing::ValuesIn(kConfCases),
                         [](const testing::TestParamInfo<ConfCase>& info) {
                           return std::string(info.param.id);
                         });

// A configuration that maps no drive leaves no DOS name anywhere: the
// program says why for each line, and refuses the install before any
// change. One that maps another drive but not the module directory's stops
// the program at its start.
TEST(CliE2eTest, AConfigurationThatLeavesCUnmappedChangesNothing) {
  InstallTree tree;
  WriteInstalled(tree);
  const std::string before = ListingOf(tree.Drive(""));
  // Kept outside drive C:'s directory, so rewriting it for each case does not show in the listing
  // compared at the end.
  const std::string conf = RootOf(tree) + "/dosbox.conf";
  // Two lines are expected: the note given at the start, then the refusal of the install itself,
  // which goes with exit code 21.
  const std::string no_map =
      "quoxcfg: no DOS drive is mapped, so no DOS name leads anywhere and an install or "
      "uninstall is refused; name DOSBox's configuration with --dosbox-conf FILE, or map a drive "
      "with QUOXCFG_DRIVE_<letter>=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)\n"
      "quoxcfg: no drive map: no DOS drive is mapped to a directory of this machine, so nothing "
      "was changed; name DOSBox's configuration with --dosbox-conf FILE, or map a drive with "
      "QUOXCFG_DRIVE_C=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)\n";
  // Here a drive is mapped, so the complaint is about the program's own directory and the exit
  // code is 1, not 21.
  const std::string no_drive = "quoxcfg: the program's directory " + tree.ModuleDir("") +
                               " is on no DOS drive; map its drive with "
                               "QUOXCFG_DRIVE_<letter>=<host directory> or --dosbox-conf FILE, "
                               "or name the module directory with --module-dir DIR "
                               "(QUOXCFG_MODULE_DIR)\n";
  struct Case {
    const char* what;
    std::string text;
    int exit_code;
    std::string err;
  };
  // A case whose configuration line has a reason of its own expects that line first, with its line
  // number, then no_map. A drive mounted and unmounted again, or mounted outside [autoexec], gives
  // no_map alone. The last case maps only D:, to the LORD directory, which does not hold the
  // module directory.
  const Case cases[] = {
      {"home unknown", "[autoexec]\nmount c ~/C\n", 21,
       "quoxcfg: " + conf + ":2: drive C: is mounted from under ~, but HOME is not set\n" + no_map},
      {"unmounted again", "[autoexec]\nmount c " + tree.Drive("") + "\nmount -u c\n", 21, no_map},
      {"an image", "[autoexec]\nimgmount c hd.img\n", 21,
       "quoxcfg: " + conf +
           ":2: drive C: is a disk image (imgmount); its files cannot be edited from here\n" +
           no_map},
      {"outside autoexec", "[dosbox]\nmount c " + tree.Drive("") + "\n", 21, no_map},
      {"another drive only", "[autoexec]\nmount d " + tree.Lord("") + "\n", 1, no_drive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(conf, c.text);
    CliCall call = InTree(tree, {"--dosbox-conf", conf, "install"});
    // A drive variable wins over the configuration, so one left in the call's environment would
    // map C: and hide what is tested.
    call.env.erase("QUOXCFG_DRIVE_C");
    // The case that mounts ~/C expects the complaint that HOME is not set; the tester's own HOME
    // must not supply a directory.
    call.unset = {"HOME"};
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out.find("Everything looks good"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  // Compared once after the last case: a change made by any of the runs shows here, though not
  // which run made it.
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// Under cron every line on standard error is mailed: -q leaves the notes
// out, and an error still says what it is.
TEST(CliE2eTest, QuietLeavesTheNotesOutButNotTheErrors) {
  InstallTree tree;
  WriteInstalled(tree);
  const std::string conf = RootOf(tree) + "/dosbox.conf";
  WriteFileBytes(conf, "[autoexec]\nmount c " + tree.Drive("") + "\nimgmount d cd.iso -t iso\n");
  // The imgmount is the third line of the file, after "[autoexec]" and the mount of C:, hence the
  // :3.
  const std::string note = "quoxcfg: " + conf +
                           ":3: drive D: is a disk image (imgmount); its files cannot be edited "
                           "from here\n";
  const std::string no_lord_exe = "quoxcfg: LORD.EXE not found: looked for C:\\NOPE\\LORD.EXE (" +
                                  tree.Drive("NOPE/LORD.EXE") + "), but there is no directory " +
                                  tree.Drive("NOPE") + "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    // The first row is the control: the note does appear without -q, so its absence in the next
    // two means something. They place the switch before and after the subcommand. The last row has
    // both the image line and a missing LORD directory, and only the error may remain.
    std::string err;
  } const cases[] = {
      {{"--dosbox-conf", conf, "status"}, 0, note},
      {{"-q", "--dosbox-conf", conf, "status"}, 0, ""},
      {{"--dosbox-conf", conf, "status", "--quiet"}, 0, ""},
      {{"--dosbox-conf", conf, "-q", "status", "--lord-dir", "C:\\NOPE\\"}, 12, no_lord_exe},
  };
  const std::string before = ListingOf(tree.Drive(""));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CliCall call = InTree(tree, c.args);
    // Leaves the configuration as the source of drive C:, as in the test above.
    call.env.erase("QUOXCFG_DRIVE_C");
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// Installs into two like trees, one mapped by a configuration file and one by the variable, and
// expects the same result on both drives. The first also has a blank in its host path, so the
// quoted mount is covered by a writing command as well as by status.
TEST(CliE2eTest, AnInstallThroughAConfigurationWritesWhatTheVariableMapGives) {
  InstallTree through_conf, through_variable;
  for (const InstallTree* tree : {&through_conf, &through_variable}) WriteSample(*tree);
  ASSERT_NO_FATAL_FAILURE(PutABlankInTheDrivePath(through_conf));
  const std::string root = RootOf(through_conf);
  // The other section and the commands after the mount, c: and cd, are there to be passed over:
  // standard error must stay empty.
  WriteFileBytes(root + "/dosbox.conf", "[sdl]\nfullscreen=false\n[autoexec]\nmount c \"" + root +
                                            "/dos c\"\nc:\ncd lord\n");
  CliCall call;
  // Built by hand and naming no drive variable, so the map comes from the configuration.
  call.argv = {through_conf.ModuleDir("quoxcfg"), "--dosbox-conf", root + "/dosbox.conf",
               "install"};
  call.cwd = "/";
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.out, InstallTranscript('Y'));
  EXPECT_EQ(run.err, "");
  // The tree's own paths lead through the link to the files written under "dos c".
  ExpectInstalledFiles(through_conf, true);

  ASSERT_EQ(RunCli(InTree(through_variable, {"install"})).exit_code, 0);
  // Lists the real directory by its new name; the other tree was never renamed.
  EXPECT_EQ(ListingOf(root + "/dos c"), ListingOf(through_variable.Drive("")));
}

// Only a regular file of a sensible size is read as a configuration: a FIFO
// would block the start for good, and /dev/zero would never end.
TEST(CliE2eTest, AConfigurationThatCannotBeReadStopsBeforeAnything) {
  InstallTree tree;
  WriteSample(tree);
  const std::string before = ListingOf(tree.Drive(""));
  const std::string missing = RootOf(tree) + "/no such.conf";
  const std::string fifo = RootOf(tree) + "/fifo.conf";
  // No writer ever opens this FIFO, so a program that opened it for reading in the usual blocking
  // way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = RootOf(tree) + "/huge.conf";
  // 2 << 20 is 2,097,152 characters, 2 MiB, which puts the file well above the 1 MiB the message
  // names.
  WriteFileBytes(huge, "[autoexec]\nmount c " + std::string(2 << 20, 'x') + "\n");
  struct Row {
    std::string conf;
    std::string why;
  };
  const Row rows[] = {
      {missing, "No such file or directory"},
      {fifo, "a FIFO, not a regular file: it is not opened"},
      {"/dev/zero", "a device, not a regular file: it is not opened"},
      {huge, "larger than 1 MiB, which no DOSBox configuration is"},
  };
  for (const Row& row : rows) {
    // Four files by two ways of naming them make eight runs, and the message must be the same for
    // both ways.
    for (bool by_env : {false, true}) {
      SCOPED_TRACE(row.conf + (by_env ? " by QUOXCFG_DOSBOX_CONF" : " by --dosbox-conf"));
      CliCall call = InTree(tree, {"install"});
      call.env.erase("QUOXCFG_DRIVE_C");
      if (by_env) {
        call.env["QUOXCFG_DOSBOX_CONF"] = row.conf;
      } else {
        // Position 1 is just after the program's name, so the option comes before the subcommand.
        call.argv.insert(call.argv.begin() + 1, {"--dosbox-conf", row.conf});
      }
      const CliRun run = RunCli(call);
      EXPECT_EQ(run.exit_code, 1);
      // Nothing on standard output shows that the run stopped before the install printed its first
      // line.
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quoxcfg: cannot read " + row.conf + ": " + row.why + "\n");
    }
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// Names that come from files and directories (another user's, perhaps)
// reach the operator's terminal as the screen shows them: an escape
// sequence in the directory QUOXCFG.CFG remembers is printed as glyphs, in
// the lines, the diagnostic and a dry run's diffs alike.
TEST(CliE2eTest, NamesFromFilesReachTheTerminalAsTheScreenShowsThem) {
  InstallTree tree;
  // The hex escape ends at the bracket, which is no hex digit, so \x1B is the single byte 27.
  // Printed raw, ESC [2J would clear the terminal's screen.
  const std::string odd = "LO\x1B[2JRD";  // "LO", ESC, "[2J", "RD"
  // Byte 27 has the left arrow, U+2190, as its code page 437 glyph; the rest of the sequence is
  // plain text.
  const std::string shown = "LO\u2190[2JRD";
  testing_support::MakeDirs(tree.Drive(odd));
  WriteFileBytes(tree.Drive(odd + "/LORD.EXE"), "MZ");
  // The entry is here but no launcher or MAINT.BAT is written, so status finds the module partly
  // installed and the uninstall has an entry to take out.
  WriteFileBytes(tree.Drive(odd + "/3RDPARTY.DAT"), kOtherModules + kEntryLines);
  // The remembered directory is how the odd name gets into all three runs; no argument below names
  // it.
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), "C:\\" + odd + "\\\r\n");
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    // Parts to be found in the output, not the whole of it. An empty one is found at position 0 in
    // any text, so it demands nothing.
    std::string in_err, in_out;
  };
  // The rows share one tree and run in order. Status comes last and still expects the partly
  // installed state, so the refused install and the dry run must have left the entry alone. In the
  // diff header the byte 27 is written as octal 033, while the line above it shows the arrow.
  const Row rows[] = {
      // A directory that cannot stand in the launcher's lines.
      {{"install"},
       3,
       "quoxcfg: cannot use C:\\" + shown + "\\: it holds",
       "Looking for C:\\" + shown},
      {{"uninstall", "--dry-run"},
       0,
       "",
       // The header names the host path as patch reads it, in C escapes.
       "C:\\" + shown + "\\3RDPARTY.DAT: changed\n--- \"" + NoSlash(tree.Drive("")).substr(1) +
           "/LO\\033[2JRD/3RDPARTY.DAT\"\n"},
      {{"status"},
       17,
       "partly installed in C:\\" + shown + "\\ (",
       "LORD directory      C:\\" + shown + "\\ (" + tree.Drive(shown) + ")\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const CliRun run = RunCli(InTree(tree, row.args));
    EXPECT_EQ(run.exit_code, row.exit_code) << Describe(run);
    // Both streams are searched for the raw byte, since a terminal would obey it from either;
    // finding the arrow form alone would not rule out a second, raw copy.
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.in_err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(row.in_out), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace e2e
