// Every outcome of the subcommands through the real binary, run as a script
// runs it: exit code, standard output and error, and the files, compared
// with what the menu leaves when a person gives the same answers in a
// pseudo-terminal.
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
// Every outcome of the subcommands: exit code, standard output and error,
// and the tree left behind, which must be the one the menu leaves with the
// same answers (or, for the status, the tree as it was).

// In `args`, `out`, `lines`, `err` and `env`, {C} stands for the host
// directory of the tree's drive C:.
struct OutcomeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores, which is what googletest accepts there.
  const char* id;
  // Runs once on each of the two trees before anything is started, so it must leave the same files
  // in both; the test stops if their listings differ.
  std::function<void(const InstallTree&)> setup;
  // What follows the program's name: argv[0] comes from InTree, or from QuoxcfgPath() with
  // `on_path`.
  std::vector<std::string> args;
  // Of the subcommand only; the menu's own exit code is not compared. As the table pairs them: 0
  // done, 11 not installed, 12 LORD.EXE not found, 13 no 3RDPARTY.DAT, 14 busy, 15 no DOS name, 16
  // no directory given, 17 partly installed, 18 the module's program not found.
  int exit_code;
  std::string out;                 // the whole standard output, or "" to check only `lines`
  std::vector<std::string> lines;  // whole lines standard output must hold
  // Compared in each case, unlike `out`: a case that leaves it out demands that nothing is written
  // to standard error.
  std::string err;                 // the whole standard error
  // Leaving it empty does two things: the pseudo-terminal run is skipped, and the tree must be as
  // it was even without `unchanged`. A case whose subcommand changes files therefore needs its
  // steps here.
  std::vector<Step> menu;          // the same answers given to the menu; none for the status
  // Called before the tree is compared with its earlier listing and with the menu's tree, so
  // whatever it does to the files counts in those comparisons. It may run the binary again, as the
  // status cases do.
  std::function<void(const InstallTree&)> check = nullptr;  // on the tree the subcommand left
  // The name handed to both InstallTrees for the module's directory. ZembrelQuox, with 11
  // characters, is over DOS's 8 and brings out exit code 15.
  std::string module_dir = "QUOX";
  // The directory another instance holds meanwhile, if any.
  std::string (*busy)(const InstallTree&) = nullptr;
  // A refusal: the tree must be as it was.
  bool unchanged = false;
  // Given to both runs.
  std::map<std::string, std::string> env = {};
  // Both runs start the program installed elsewhere (the built one), from
  // the module's directory, as a program on the PATH is started.
  bool on_path = false;
};

// googletest finds this overload through the type's namespace and uses it in failure messages;
// without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.id; }

// Holds no state: the trees are made in the test's body, so no case sees files left by another.
class CliOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

// The patterns bring their own slash, as in {C}/LORD, so the directory goes in without its last
// one. Each tree has its own host directory, hence a map for each tree and not one for the whole
// test.
std::map<std::string, std::string> ValuesOf(const InstallTree& tree) {
  return {{"{C}", NoSlash(tree.Drive(""))}};
}

// Builds the subcommand's run. InTree comes first, since the case's changes are laid over its
// result: `on_path` replaces argv[0] alone and keeps the arguments, and a variable in `env`
// replaces one of the same name that InTree may have set.
CliCall ScriptedCall(const OutcomeCase& c, const InstallTree& tree) {
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Filled(arg, ValuesOf(tree)));
  CliCall call = InTree(tree, args);
  if (c.on_path) call.argv[0] = QuoxcfgPath();
  for (const auto& [name, value] : c.env) call.env[name] = Filled(value, ValuesOf(tree));
  return call;
}

// The menu's counterpart of ScriptedCall, with the same program and environment. With `on_path`
// the whole argv is the program's name alone: the case's arguments are left out, because their
// answers are typed through `menu` instead.
PtyOptions TypedOptions(const OutcomeCase& c, const InstallTree& tree) {
  PtyOptions options = tree.Options();
  if (c.on_path) options.argv = {QuoxcfgPath()};
  for (const auto& [name, value] : c.env) options.env[name] = Filled(value, ValuesOf(tree));
  return options;
}

// Sets up two equal trees, runs the subcommand in one and types the same answers to the menu in
// the other, then compares the two listings. What the subcommand printed and returned is checked
// in between, so a case without menu steps still has its output tested.
TEST_P(CliOutcomeTest, ExitCodeOutputAndFilesAreThoseOfTheMenu) {
  const OutcomeCase& c = GetParam();
  InstallTree scripted(c.module_dir);
  InstallTree typed(c.module_dir);
  for (const InstallTree* tree : {&scripted, &typed}) c.setup(*tree);
  const std::string before = ListingOf(scripted.Drive(""));
  // Fatal, because the last comparison means something only if both trees start out equal. It also
  // relies on listings that do not hold the tree's host directory, which differs between the two.
  ASSERT_EQ(before, ListingOf(typed.Drive("")));

  CliRun run;
  {
    // Made only for a case with `busy`, and living to the end of this block: the directory is held
    // while the subcommand runs, but no longer when `check` looks at the tree or starts the binary
    // again.
    std::optional<HeldDirectory> other;
    if (c.busy) {
      // The directory must really be held before the binary starts; otherwise the run would go
      // ahead as an ordinary install and the case would fail with a misleading exit code.
      ASSERT_TRUE(other.emplace(c.busy(scripted)).held());
    }
    run = RunCli(ScriptedCall(c, scripted));
  }
  // The scripted tree's directory, since it is that run's output which is compared. The typed run
  // is judged by its files alone.
  const auto values = ValuesOf(scripted);
  EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
  // An empty `out` means "not compared", so it cannot be used to demand an empty standard output.
  if (!c.out.empty()) {
    EXPECT_EQ(run.out, Filled(c.out, values));
  }
  for (const std::string& line : c.lines) {
    // The line is filled in before the search and again for the message, so a failure shows the
    // real host path that was looked for and not {C}.
    EXPECT_TRUE(HasLine(run.out, Filled(line, values)))
        << "no line \"" << Filled(line, values) << "\" in:\n"
        << run.out;
  }
  // The whole text must match, so a stray warning fails a case even where its exit code and output
  // are right.
  EXPECT_EQ(run.err, Filled(c.err, values));
  if (c.check) c.check(scripted);
  // `before` was taken after the setup, so files that the setup removed or rewrote are part of the
  // state to be kept.
  if (c.unchanged || c.menu.empty()) {
    EXPECT_EQ(ListingOf(scripted.Drive("")), before) << "the subcommand changed the tree";
  }
  // The status cases end at this point: the typed tree was set up for them and compared once, but
  // no menu is started in it.
  if (c.menu.empty()) return;
  {
    // Held anew, and in the typed tree: the first holder was for the scripted tree's directory and
    // is gone with its block.
    std::optional<HeldDirectory> other;
    if (c.busy) {
      ASSERT_TRUE(other.emplace(c.busy(typed)).held());
    }
    // Stops the test if the steps do not go through, since a menu left halfway would make the
    // comparison of the trees pointless.
    ASSERT_TRUE(Interact(TypedOptions(c, typed), c.menu));
  }
  // Catches a difference that no `check` looks for, such as an extra file or other bytes in a file
  // that both runs wrote.
  EXPECT_EQ(ListingOf(scripted.Drive("")), ListingOf(typed.Drive("")))
      << "the subcommand left another tree than the menu";
}

// `busy` is a plain function pointer called with a tree, because the host directories exist only
// once the test runs, long after the table is built. The test calls it twice, once for each tree.
std::string LordDirectoryOf(const InstallTree& tree) { return tree.Lord(""); }
std::string ModuleDirectoryOf(const InstallTree& tree) { return tree.ModuleDir(""); }

// Designated initializers must follow the order in which OutcomeCase declares its members, so
// `check` comes before `module_dir`, `busy`, `unchanged`, `env` and `on_path`. A member left out
// keeps its default: no lines, no standard error, no menu, no check.
const OutcomeCase kOutcomeCases[] = {
    {.id = "InstallAnnouncesByDefault",
     .setup = kSample,
     .args = {"install"},
     .exit_code = 0,
     .out = InstallTranscript('Y'),
     .menu = InstallAnswering(kEnterKey),
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, true); }},
    {.id = "InstallAnnounce",
     .setup = kSample,
     .args = {"install", "--announce"},
     .exit_code = 0,
     .out = InstallTranscript('Y'),
     .menu = InstallAnswering("y"),
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, true); }},
    {.id = "InstallNoAnnounce",
     .setup = kSample,
     .args = {"install", "--no-announce"},
     .exit_code = 0,
     .out = InstallTranscript('N'),
     .menu = InstallAnswering("n"),
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, false); }},
    // The menu refuses with its own screens; the command line is done, as a
    // provisioning script wants, and changes nothing either.
    {.id = "InstallAlreadyInstalled",
     .setup = kInstalled,
     .args = {"install"},
     .exit_code = 0,
     .out = "The Zembrel is installed already in C:\\LORD\\ ({C}/LORD): nothing was changed.\n",
     .err = "",
     .menu = kPickInstall + BackToTheMenu("WOAH BABY!"),
     .unchanged = true},
    {.id = "UninstallNotInstalled",
     .setup = kSample,
     .args = {"uninstall"},
     .exit_code = 11,
     .lines = {"  YEOW!  AN ERROR!", "  The Zembrel was has not been installed yet!  Geez!  Give"},
     .err = "quoxcfg: not installed: C:\\LORD\\3RDPARTY.DAT ({C}/LORD/3RDPARTY.DAT) holds no entry "
            "of The Zembrel\n",
     .menu = kPickUninstall + BackToTheMenu("YEOW!"),
     .check =
         [](const InstallTree& t) {
           // The refused uninstall must leave the other modules' entries and the batch file's one
           // line byte for byte, and must not add a call or an entry of its own.
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules);
           EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
         }},
    {.id = "InstallWithoutLordExe",
     .setup =
         [](const InstallTree& t) {
           // The sample is written first and the file taken out afterwards; the other way round
           // WriteSample would put LORD.EXE back.
           WriteSample(t);
           Remove(t.Lord("LORD.EXE"));
         },
     .args = {"install"},
     .exit_code = 12,
     .out = kLordNotFoundTranscript,
     .err = kNoLordExe,
     .menu = kPickInstall + std::vector<Step>{{"Er, sorry.", kCtrlC}},
     .unchanged = true},
    {.id = "InstallLordDirElsewhere",
     .setup = kSample,
     .args = {"install", "--lord-dir", "C:\\DOORS\\"},
     .exit_code = 12,
     .lines = {"  Directory : C:\\DOORS\\", "  Looking for C:\\DOORS\\LORD.EXE",
               "   That Path is...... BAD!"},
     .err = "quoxcfg: LORD.EXE not found: looked for C:\\DOORS\\LORD.EXE ({C}/DOORS/LORD.EXE)\n",
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "C:\\DOORS\\" + kEnterKey},
              {"Er, sorry.", kCtrlC}},
     .unchanged = true},
    {.id = "InstallWithoutModuleList",
     .setup =
         [](const InstallTree& t) {
           WriteSample(t);
           Remove(t.Lord("3RDPARTY.DAT"));
         },
     .args = {"install"},
     .exit_code = 13,
     .lines = {"  ERROR MAN!", "  No 3RDPARTY.DAT file found in that dir.  Remember, LORD will",
               "  On this machine that is", "    {C}/LORD/3RDPARTY.DAT"},
     .err = kNoModuleList,
     .menu = kPickInstall + BackToTheMenu("ERROR MAN!"),
     .check =
         [](const InstallTree& t) {
           // `unchanged` is not set because this refusal is not free of traces: the settings file
           // holds the directory when the install ends with 13, while the launcher is not there.
           // The menu's run must leave the same state.
           EXPECT_EQ(ReadFileBytes(t.ModuleDir("QUOXCFG.CFG")), kSettings);
           EXPECT_FALSE(FileExists(t.Lord("QUOX.BAT")));
         }},
    {.id = "UninstallWithoutModuleList",
     .setup =
         [](const InstallTree& t) {
           // A whole install without its list: the launcher and the MAINT.BAT call are still
           // there, and `unchanged` demands that the uninstall stops before touching either.
           WriteInstalled(t);
           Remove(t.Lord("3RDPARTY.DAT"));
         },
     .args = {"uninstall"},
     .exit_code = 13,
     .lines = {"  Please specify which directory 3RDPARTY.DAT is in."},
     .err = kNoModuleList,
     .menu = kPickUninstall +
             std::vector<Step>{{"Please specify which directory 3RDPARTY.DAT is in.", kCtrlC}},
     .unchanged = true},
    {.id = "InstallLordDirBusy",
     .setup = kSample,
     .args = {"install"},
     .exit_code = 14,
     .lines = {"  BUSY!", "  Another quoxcfg is working in C:\\LORD\\ right now."},
     .err = BusyIn("C:\\LORD\\", "{C}/LORD"),
     .menu = kPickInstall + BackToTheMenu("BUSY!"),
     .busy = LordDirectoryOf,
     .unchanged = true},
    {.id = "UninstallLordDirBusy",
     .setup = kInstalled,
     .args = {"uninstall"},
     .exit_code = 14,
     .lines = {"  BUSY!", "  Another quoxcfg is working in C:\\LORD\\ right now."},
     .err = BusyIn("C:\\LORD\\", "{C}/LORD"),
     .menu = kPickUninstall + BackToTheMenu("BUSY!"),
     .busy = LordDirectoryOf,
     .unchanged = true},
    {.id = "InstallModuleDirBusy",
     .setup = kSample,
     .args = {"install"},
     .exit_code = 14,
     .lines = {"  BUSY!", "  Another quoxcfg is working in C:\\DOORS\\QUOX\\ right now."},
     .err = BusyIn("C:\\DOORS\\QUOX\\", "{C}/DOORS/QUOX"),
     .menu = kPickInstall + BackToTheMenu("BUSY!"),
     .busy = ModuleDirectoryOf,
     .unchanged = true},
    {.id = "StatusWhileBusy",
     .setup = kInstalled,
     .args = {"status"},
     .exit_code = 0,
     .lines = {"The Zembrel is installed."},
     .busy = LordDirectoryOf},
    {.id = "InstallModuleDirNot83",
     .setup = kSample,
     .args = {"install"},
     .exit_code = 15,
     .lines = {"  HOLD IT!", "  The directory name ZembrelQuox in C:\\DOORS\\ZembrelQuox\\"},
     .err = "quoxcfg: no DOS name: the directory name ZembrelQuox in C:\\DOORS\\ZembrelQuox\\ "
            "({C}/DOORS/ZembrelQuox) is longer than 8 characters, and DOS knows only 8.3 names; "
            "nothing was changed (QUOXCFG_LONG_NAMES=1 for a DOS with long file names)\n",
     .menu = kPickInstall + BackToTheMenu("HOLD IT!"),
     .module_dir = "ZembrelQuox",
     .unchanged = true},
    {.id = "InstallEmptyRememberedDirectory",
     .setup =
         [](const InstallTree& t) {
           WriteSample(t);
           // Only the first line counts as the remembered directory. It is empty, so the install
           // ends with 16 although the second line names C:\LORD\, where the sample's LORD.EXE
           // lies.
           WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), "\r\nC:\\LORD\\\r\n");
         },
     .args = {"install"},
     .exit_code = 16,
     .lines = {"  Please specify which directory LORD.EXE is in.", "  Directory :"},
     .err = "quoxcfg: no LORD directory: the one given, or the one kept in QUOXCFG.CFG, is empty; "
            "give it with --lord-dir 'C:\\LORD\\'\n",
     .menu = {{"Current Directory is", "i"},
              {"Please specify which directory LORD.EXE is in.", kEnterKey}},
     .unchanged = true},
    {.id = "Uninstall",
     .setup = kInstalled,
     .args = {"uninstall"},
     .exit_code = 0,
     .lines = {"  The Zembrel is successfully un-installed.",
               "  Press \"$\" to delete.  Any other key to abort this option: n"},
     .menu = kPickUninstall + std::vector<Step>{{"<MORE>", " "},
                                                {"Any other key to abort this option:", "x"},
                                                {"Any other key to abort", "", true},
                                                {"Current Directory is", kEscKey}},
     .check =
         [](const InstallTree& t) {
           // An uninstall without --delete-files takes out what ties the module to LORD, the list
           // entry and the MAINT.BAT call, and keeps the launcher and the settings. The menu gets
           // there by answering the "$" question with another key, x.
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules);
           EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
           EXPECT_EQ(ReadFileBytes(t.Lord("QUOX.BAT")), kLauncher);
           EXPECT_EQ(ReadFileBytes(t.ModuleDir("QUOXCFG.CFG")), kSettings);
         }},
    {.id = "UninstallDeleteFiles",
     .setup = kInstalled,
     .args = {"uninstall", "--delete-files"},
     .exit_code = 0,
     .lines = {"  Press \"$\" to delete.  Any other key to abort this option: $",
               "  Deleting \"C:\\DOORS\\QUOX\\zembrel.exe\"....Ok!",
               "  Deleting \"C:\\LORD\\quox.bat\"....Ok!", "  ALL DONE.  Goodbye.  <sniff>"},
     .menu = kPickUninstall +
             std::vector<Step>{{"<MORE>", " "}, {"Any other key to abort this option:", "$"}},
     .check =
         [](const InstallTree& t) {
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules);
           // The exact list of names, in byte order (digits, then capitals): QUOX.BAT is gone and
           // LORD's own files are all still there, Bar.txt among them.
           EXPECT_EQ(NamesIn(t.Lord("")),
                     (std::vector<std::string>{"3RDPARTY.DAT", "Bar.txt", "LOGNOW.TXT", "LORD.EXE",
                                               "MAINT.BAT"}));
           // Of the module's directory only the running program's own file remains; the settings
           // and ZEMBREL.EXE are deleted with the rest.
           EXPECT_EQ(NamesIn(t.ModuleDir("")), std::vector<std::string>{"quoxcfg"});
         }},
    {.id = "InstallLordDirInLowerCase",
     .setup = kSample,
     .args = {"install", "--lord-dir", "c:\\lord\\", "--no-announce"},
     .exit_code = 0,
     .out = InstallTranscript('N'),
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "c:\\lord\\" + kEnterKey},
              {"Choice [Y] :", "n"},
              {"<MORE>", " "}},
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, false); }},
    {.id = "InstallLordDirWithoutDrive",
     .setup = kSample,
     .args = {"install", "--lord-dir", "\\lord\\", "--announce"},
     .exit_code = 0,
     .lines = {"  Directory : \\LORD\\", "  Looking for \\LORD\\LORD.EXE",
               "  Successfully installed The Zembrel. (Yes, it's that easy!)"},
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "\\lord\\" + kEnterKey},
              {"Choice [Y] :", "y"},
              {"<MORE>", " "}},
     .check =
         [](const InstallTree& t) {
           EXPECT_EQ(ReadFileBytes(t.ModuleDir("QUOXCFG.CFG")), "\\LORD\\\r\n");
           // The entry's path is the directory with QUOX.BAT put after it, so a directory without
           // a drive gives \LORD\QUOX.BAT. It is added behind the entries of the other modules,
           // which stay as they were.
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")),
                     kOtherModules + "\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n");
         }},
    {.id = "StatusInstalled",
     .setup = kInstalled,
     .args = {"status"},
     .exit_code = 0,
     .lines = {"The Zembrel is installed."},
     .check =
         [](const InstallTree& t) {
           // Runs the status a second time to compare its whole output, where `lines` asks for one
           // line only. The tree is compared with its earlier listing after this, so both runs
           // must have left it alone.
           EXPECT_EQ(RunCli(InTree(t, {"status"})).out, InstalledStatusOn(NoSlash(t.Drive(""))));
         }},
    {.id = "StatusNotInstalled",
     .setup = kSample,
     .args = {"status"},
     .exit_code = 11,
     .lines = {"LORD.EXE            present", "3RDPARTY.DAT entry  missing",
               "QUOX.BAT            missing", "MAINT.BAT call      missing",
               "The Zembrel is not installed."},
     .err = "quoxcfg: not installed in C:\\LORD\\ ({C}/LORD)\n"},
    {.id = "StatusPartlyInstalled",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           // One of three parts is missing while the entry and the call remain, which is 17 and
           // not 11; standard error must name the missing one.
           Remove(t.Lord("QUOX.BAT"));
         },
     .args = {"status"},
     .exit_code = 17,
     .lines = {"3RDPARTY.DAT entry  present", "QUOX.BAT            missing",
               "MAINT.BAT call      present", "The Zembrel is partly installed."},
     .err = "quoxcfg: partly installed in C:\\LORD\\ ({C}/LORD): QUOX.BAT is missing\n"},
    {.id = "StatusWithoutModuleList",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           // Without the list there is no telling whether the entry is there, so the status ends
           // with 13 even though the launcher and the call are in place.
           Remove(t.Lord("3RDPARTY.DAT"));
         },
     .args = {"status"},
     .exit_code = 13,
     .lines = {"3RDPARTY.DAT        missing", "3RDPARTY.DAT is not in the LORD directory."},
     .err = kNoModuleList},
    {.id = "StatusWithoutLordExe",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           Remove(t.Lord("LORD.EXE"));
         },
     .args = {"status"},
     .exit_code = 12,
     .lines = {"LORD.EXE            missing", "LORD.EXE is not in the LORD directory."},
     .err = kNoLordExe},
    {.id = "StatusLordDirInLowerCase",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           // The settings name C:\DOORS\, which holds no LORD.EXE, so exit code 0 is possible only
           // if --lord-dir goes before the remembered directory.
           WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), "C:\\DOORS\\\r\n");
         },
     .args = {"status", "--lord-dir", "c:\\lord\\"},
     .exit_code = 0,
     .lines = {"The Zembrel is installed."},
     .check =
         [](const InstallTree& t) {
           CliRun run = RunCli(InTree(t, {"status", "--lord-dir", "c:\\lord\\"}));
           EXPECT_TRUE(run.out.starts_with("LORD directory      C:\\LORD\\ (" +
                                           NoSlash(t.Lord("")) + ")\n"))
               << run.out;
         }},
    // The module directory: its program must be there for an install.
    {.id = "InstallWithoutTheModulesProgram",
     .setup =
         [](const InstallTree& t) {
           WriteSample(t);
           // The file on disk is ZEMBREL.EXE, while the messages speak of Zembrel.EXE; a change to
           // either spelling must keep the program finding the file.
           Remove(t.ModuleDir("ZEMBREL.EXE"));
         },
     .args = {"install"},
     .exit_code = 18,
     .lines = {"  NO ZEMBREL HERE!",
               "  The module's own program Zembrel.EXE is not in C:\\DOORS\\QUOX\\"},
     .err = "quoxcfg: Zembrel.EXE not found: looked for C:\\DOORS\\QUOX\\Zembrel.EXE "
            "({C}/DOORS/QUOX/Zembrel.EXE); QUOX.BAT would start it there, so nothing was "
            "changed: start quoxcfg in the module's directory, or name that directory with "
            "--module-dir DIR\n",
     .menu = std::vector<Step>{{"Current Directory is", "i"}} + BackToTheMenu("NO ZEMBREL HERE!"),
     .unchanged = true},
    {.id = "InstallForANamedModuleDirectoryWithoutTheModule",
     .setup = kSample,
     .args = {"install"},
     .exit_code = 18,
     .out = kNoModuleProgramTranscript,
     .err = "quoxcfg: Zembrel.EXE not found: looked for C:\\DOORS\\Zembrel.EXE "
            "({C}/DOORS/Zembrel.EXE); QUOX.BAT would start it there, so nothing was "
            "changed: start quoxcfg in the module's directory, or name that directory with "
            "--module-dir DIR\n",
     .menu = std::vector<Step>{{"Current Directory is C:\\DOORS\\.", "i"}} +
             BackToTheMenu("NO ZEMBREL HERE!"),
     .unchanged = true,
     .env = {{"QUOXCFG_MODULE_DIR", "{C}/DOORS"}}},
    {.id = "UninstallWithoutTheModulesProgram",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           // The counterpart of the install's refusal with 18: an uninstall does not need the
           // module's program, so a module whose program is already gone can still be taken out of
           // LORD's files.
           Remove(t.ModuleDir("ZEMBREL.EXE"));
         },
     .args = {"uninstall"},
     .exit_code = 0,
     .lines = {"  The Zembrel is successfully un-installed."},
     .menu = kPickUninstall + std::vector<Step>{{"<MORE>", " "},
                                                {"Any other key to abort this option:", "x"},
                                                {"Any other key to abort", "", true},
                                                {"Current Directory is", kEscKey}},
     .check =
         [](const InstallTree& t) {
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules);
           EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
         }},
    {.id = "InstallFromThePathStartedInTheModuleDirectory",
     .setup = kSample,
     .args = {"install", "--no-announce"},
     .exit_code = 0,
     .out = InstallTranscript('N'),
     .menu = InstallAnswering("n"),
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, false); },
     .on_path = true},
    // Slashes: the entry and the launcher hold backslashes, or DOS's command
    // interpreter would take /LORD/ for switches.
    {.id = "InstallLordDirWithSlashes",
     .setup = kSample,
     .args = {"install", "--lord-dir", "C:/LORD/", "--no-announce"},
     .exit_code = 0,
     .out = InstallTranscript('N'),
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "c:/lord/" + kEnterKey},
              {"Choice [Y] :", "n"},
              {"<MORE>", " "}},
     .check = [](const InstallTree& t) { ExpectInstalledFiles(t, false); }},
    // Not found, and why.
    {.id = "InstallLordDirWithoutItsBackslash",
     .setup = kSample,
     .args = {"install", "--lord-dir", "C:\\LORD"},
     .exit_code = 12,
     .lines = {"  Looking for C:\\LORDLORD.EXE", "  On this machine that is",
               "    {C}/LORDLORD.EXE", "  A directory must end in a backslash, as in C:\\LORD\\"},
     .err = "quoxcfg: LORD.EXE not found: looked for C:\\LORDLORD.EXE ({C}/LORDLORD.EXE); a "
            "directory must end in a backslash, and on the command line be quoted: --lord-dir "
            "'C:\\LORD\\'\n",
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "C:\\LORD" + kEnterKey},
              {"Er, sorry.", kCtrlC}},
     .unchanged = true},
    {.id = "InstallLordDirAsAnUnquotedShellLeavesIt",
     .setup = kSample,
     .args = {"install", "--lord-dir", "C:LORD"},
     .exit_code = 12,
     .lines = {"  Looking for C:LORDLORD.EXE", "  On this machine that is",
               "    {C}/DOORS/QUOX/LORDLORD.EXE",
               "  A directory must end in a backslash, as in C:\\LORD\\"},
     .err = "quoxcfg: LORD.EXE not found: looked for C:LORDLORD.EXE ({C}/DOORS/QUOX/LORDLORD.EXE); "
            "a directory must end in a backslash, and on the command line be quoted: --lord-dir "
            "'C:\\LORD\\'\n",
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "C:LORD" + kEnterKey},
              {"Er, sorry.", kCtrlC}},
     .unchanged = true},
    {.id = "InstallLordDirOnAnUnmappedDrive",
     .setup = kSample,
     .args = {"install", "--lord-dir", "D:\\LORD\\"},
     .exit_code = 12,
     .lines = {"  Drive D: is not mapped to a directory of this machine: set",
               "  QUOXCFG_DRIVE_D=<directory>, or mount it in DOSBox's configuration."},
     .err = "quoxcfg: LORD.EXE not found: looked for D:\\LORD\\LORD.EXE, but drive D: is not "
            "mapped; map it with QUOXCFG_DRIVE_D=<host directory> or a mount line in "
            "--dosbox-conf FILE\n",
     .menu = {{"Current Directory is", "i"},
              {"Directory : C:\\LORD\\", "D:\\LORD\\" + kEnterKey},
              {"Er, sorry.", kCtrlC}},
     .unchanged = true},
    // The status of a directory that is not there is "LORD.EXE not found".
    {.id = "StatusLordDirMissing",
     .setup = kInstalled,
     .args = {"status", "--lord-dir", "C:\\NOPE\\"},
     .exit_code = 12,
     .lines = {"LORD directory      C:\\NOPE\\ (no directory {C}/NOPE)",
               "LORD.EXE is not in the LORD directory."},
     .err = "quoxcfg: LORD.EXE not found: looked for C:\\NOPE\\LORD.EXE ({C}/NOPE/LORD.EXE), but "
            "there is no directory {C}/NOPE\n"},
    {.id = "StatusLordDirOnAnUnmappedDrive",
     .setup = kInstalled,
     .args = {"status", "--lord-dir", "D:\\LORD\\"},
     .exit_code = 12,
     .lines = {"LORD directory      D:\\LORD\\ (drive D: is not mapped)",
               "LORD.EXE is not in the LORD directory."},
     .err = "quoxcfg: LORD.EXE not found: looked for D:\\LORD\\LORD.EXE, but drive D: is not "
            "mapped; map it with QUOXCFG_DRIVE_D=<host directory> or a mount line in "
            "--dosbox-conf FILE\n"},
    // An uninstall without the auto deletion leaves the launcher and the
    // settings file: not installed, and they are named.
    {.id = "StatusAfterAPlainUninstall",
     .setup =
         [](const InstallTree& t) {
           WriteInstalled(t);
           // The leftovers are made by the real uninstall and not written by hand, so the case
           // follows whatever that command leaves. It takes out the entry and the call, which is
           // why the status says 11 here and not 17 as with a missing launcher.
           ASSERT_EQ(RunCli(InTree(t, {"uninstall"})).exit_code, 0);
         },
     .args = {"status"},
     .exit_code = 11,
     .lines = {"3RDPARTY.DAT entry  missing", "QUOX.BAT            present, left behind",
               "MAINT.BAT call      missing", "QUOXCFG.CFG         present, left behind",
               "The Zembrel is not installed."},
     .err = "quoxcfg: not installed in C:\\LORD\\ ({C}/LORD); QUOX.BAT and QUOXCFG.CFG are left "
            "behind\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliOutcomeTest, testing::ValuesIn(kOutcomeCases),
                         [](const testing::TestParamInfo<OutcomeCase>& info) {
                           // Gives names such as
                           // Cases/CliOutcomeTest.ExitCodeOutputAndFilesAreThoseOfTheMenu/InstallAnnounce,
                           // so that one case can be picked with --gtest_filter; without it the
                           // cases would be numbered by their place in the table.
                           return std::string(info.param.id);
                         });

// With no directory remembered (QUOXCFG.CFG's first line empty) the install
// ends with "no directory given"; the status must not report on whatever
// directory the process happens to run in.
TEST(CliE2eTest, StatusWithAnEmptyRememberedDirectoryDoesNotLookInTheWorkingDirectory) {
  InstallTree tree;
  WriteInstalled(tree);
  // Written after WriteInstalled, so that it replaces the settings of a whole install: everything
  // else is in place and only the directory's name is missing.
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), "\r\n");
  // The working directory, outside drive C:, holds a LORD tree of its own.
  const std::string elsewhere = RootOf(tree);
  // The bait: with LORD.EXE and a module list in the working directory, a status that looked there
  // would find a LORD tree to report on and end with another code than 16.
  WriteFileBytes(elsewhere + "/LORD.EXE", "MZ");
  WriteFileBytes(elsewhere + "/3RDPARTY.DAT", kOtherModules);
  CliCall call = InTree(tree, {"status"});
  // Only the working directory is changed; the program and its environment stay those that InTree
  // gave for this tree.
  call.cwd = elsewhere;
  CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 16)
      << "status with an empty remembered LORD directory reported on the working directory "
      << elsewhere << " (which lies on no DOS drive) instead of ending with exit code 16 "
      << "(\"the directory given or kept is empty\"), as the install does:\n"
      << Describe(run);
  // The status prints a LORD directory with its host directory in brackets, so this text in the
  // output would show that the working directory had been taken for it, whatever the exit code.
  EXPECT_EQ(run.out.find("(" + elsewhere + ")"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace e2e
