// The command line through the real binary, run as a script runs it: no
// terminal, standard input from /dev/null, standard output and error on
// pipes. What a subcommand leaves on disk is compared, file by file, with
// what the menu leaves when a person gives the same answers in a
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
// The command line itself.

TEST(CliE2eTest, HelpShowsTheUsageTheSubcommandsAndEveryExitCode) {
  const CliRun run = RunCli({.argv = {QuoxcfgPath(), "--help"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("usage: quoxcfg ")) << run.out;
  for (const char* subcommand : {"install", "uninstall", "status"}) {
    // The search stops at the first blank line, so the match has to come from the synopsis at the
    // top and not from later text. HasLine wants a whole line, which makes the option list exact,
    // and the seven leading spaces match the width of "usage: ".
    EXPECT_TRUE(HasLine(run.out.substr(0, run.out.find("\n\n")),
                        std::string("       quoxcfg [OPTIONS] ") + subcommand +
                            (subcommand == std::string("install")
                                 ? " [--lord-dir DIR] [--announce | --no-announce] [--dry-run]"
                             : subcommand == std::string("uninstall")
                                 ? " [--lord-dir DIR] [--delete-files] [--dry-run]"
                                 : " [--lord-dir DIR] [--all] [--json]")))
        << subcommand;
    // Two spaces before the name and two after it pick out the row that describes the subcommand.
    // A synopsis line cannot match, because it starts with seven spaces and the program's name.
    EXPECT_NE(run.out.find(std::string("\n  ") + subcommand + "  "), std::string::npos)
        << subcommand;
  }
  // Cutting the text at this heading keeps a number printed earlier in the help from passing as a
  // row of the table.
  const size_t table = run.out.find("\nExit codes:\n");
  ASSERT_NE(table, std::string::npos) << run.out;
  const std::string codes = run.out.substr(table);
  // The padding is part of what is looked for: "  1    " wants four spaces after the 1, so the row
  // for 10 cannot stand in for it.
  for (const char* code : {"  0    ",  "  1    ",  "  2-5, 100-105, 203",
                           "  10   ",  "  11   ",  "  12   ",
                           "   13   ", "  14   ",  "  15   ",
                           "  16   ",  "   17   ", "  18   ",
                           "  19   ",  "  20   ",  "  21   ",
                           "  22   ",  "  64   ",  "   70   ",
                           "  128+N",  "  255  "}) {
    EXPECT_NE(codes.find(code), std::string::npos) << "no \"" << code << "\" in\n" << codes;
  }
  for (const char* option :
       {"--lord-dir DIR", "--announce", "--no-announce", "--delete-files", "--dry-run", "--all",
        "--json", "--dosbox-conf FILE", "--module-dir DIR", "--version"}) {
    EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
}

TEST(CliE2eTest, VersionIsOneLine) {
  const CliRun run = RunCli({.argv = {QuoxcfgPath(), "--version"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "quoxcfg 2.0.0\n");
  EXPECT_EQ(run.err, "");
}

TEST(CliE2eTest, AUsageErrorSaysWhatOnOneLineThenTheUsageAndTouchesNothing) {
  const std::string help = RunCli({.argv = {QuoxcfgPath(), "--help"}}).out;
  // The expected usage text is taken from the help itself, so the two must agree. Adding 1 keeps
  // the newline that ends the last synopsis line. Without a blank line in the help, find returns
  // npos, npos + 1 wraps to 0 and usage is empty, which the assertion below catches.
  const std::string usage = help.substr(0, help.find("\n\n") + 1);
  ASSERT_TRUE(usage.starts_with("usage: ")) << usage;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Near pairs get different messages: "--lord-dir" as the last word has no value at all, while
  // "--lord-dir=" has an empty one. The long directory is "C:\" plus 60 letters, 63 characters, so
  // three over the limit. The bytes e2 82 ac are a single character in UTF-8.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x", "status"}, "unknown option '-x'"},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"instal"}, "unknown subcommand 'instal'; did you mean install?"},
      {{"status", "--lord-di", "C:\\LORD\\"},
       "unknown option '--lord-di'; did you mean --lord-dir?"},
      {{"install", "status"}, "unexpected argument 'status'"},
      {{"install", "--lord-dir"}, "option '--lord-dir' needs a value"},
      {{"--dosbox-conf"}, "option '--dosbox-conf' needs a value"},
      {{"install", "--lord-dir="}, "--lord-dir needs a directory"},
      {{"install", "--lord-dir", "C:\\" + std::string(60, 'A')},
       "--lord-dir: at most 60 characters, as at the prompt"},
      {{"status", "--announce"}, "option '--announce' does not go with this subcommand"},
      {{"uninstall", "--no-announce"}, "option '--no-announce' does not go with this subcommand"},
      {{"install", "--delete-files"}, "option '--delete-files' does not go with this subcommand"},
      {{"status", "--dry-run"}, "option '--dry-run' does not go with this subcommand"},
      {{"--lord-dir", "C:\\LORD\\"}, "option '--lord-dir' needs a subcommand"},
      {{"install", "--announce", "--no-announce"},
       "--announce and --no-announce cannot both be given"},
      {{"install", "--lord-dir", "C:\\\xe2\x82\xac\\"},
       "--lord-dir: the directory has characters DOS cannot show"},
      {{"install", "--lord-dir", "C:\\L\tORD\\"},
       "--lord-dir: the directory holds a control character"},
      {{"--version=1"}, "option '--version' takes no value"},
      {{"install", "--dry-run=yes"}, "option '--dry-run' takes no value"},
  };
  InstallTree tree;
  WriteSample(tree);
  const std::string before = ListingOf(tree.Drive(""));
  // All cases share one tree, which works because none may change it. The listing is compared once
  // after the loop, so a mismatch there does not say which case wrote something.
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE("quoxcfg" + joined);
    const CliRun run = RunCli(InTree(tree, c.args));
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.out, "");
    // Standard error is compared whole: the message line, the usage, then the pointer to --help.
    // Extra output of any kind fails the case.
    EXPECT_EQ(run.err, "quoxcfg: " + c.message + "\n" + usage + "Try 'quoxcfg --help' for more.\n");
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

TEST(CliE2eTest, WithoutATerminalTheMenuDoesNotStart) {
  InstallTree tree;
  WriteSample(tree);
  const std::string before = ListingOf(tree.Drive(""));
  // An empty argument list asks for the menu. That is a valid command line, so the refusal ends
  // with 1 and not with the usage error's 64.
  const CliRun run = RunCli(InTree(tree, {}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // One newline in total, and that one at the end, means exactly one line.
  EXPECT_TRUE(run.err.starts_with("quoxcfg: ") && run.err.ends_with("\n") &&
              std::count(run.err.begin(), run.err.end(), '\n') == 1 &&
              run.err.find("terminal") != std::string::npos)
      << run.err;
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// ---------------------------------------------------------------------------
// The module's directory named on the command line or in the environment.

TEST(CliE2eTest, AProgramElsewhereInstallsForTheModuleDirectoryItIsGiven) {
  InstallTree copied, by_option, by_env;
  for (const InstallTree* tree : {&copied, &by_option, &by_env}) WriteSample(*tree);
  CliCall in_place = InTree(copied, {"install", "--no-announce"});
  // All three installs start in "/", so the current directory cannot be what leads the program to
  // the module's directory.
  in_place.cwd = "/";
  const CliRun reference = RunCli(in_place);
  ASSERT_EQ(reference.exit_code, 0) << Describe(reference);
  // The reference run is checked on its own first; otherwise three equally wrong installs would
  // still compare equal.
  ASSERT_EQ(ReadFileBytes(copied.Lord("QUOX.BAT")), kLauncher);  // CD\DOORS\QUOX

  CliCall option = InTree(by_option, {});
  // Replacing argv swaps the program for the one at QuoxcfgPath() and keeps the rest of what
  // InTree set up. The option follows the subcommand here and precedes it in the status call
  // below, so both orders are covered.
  option.argv = {QuoxcfgPath(), "install", "--module-dir", by_option.ModuleDir(""),
                 "--no-announce"};
  option.cwd = "/";
  CliCall env = InTree(by_env, {});
  env.argv = {QuoxcfgPath(), "install", "--no-announce"};
  // The variable gets the path without a trailing slash, while the option above gets it just as
  // ModuleDir returns it.
  env.env["QUOXCFG_MODULE_DIR"] = NoSlash(by_env.ModuleDir(""));
  env.cwd = "/";
  for (const auto& [tree, call] : {std::pair{&by_option, option}, std::pair{&by_env, env}}) {
    SCOPED_TRACE(tree == &by_option ? "--module-dir" : "QUOXCFG_MODULE_DIR");
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    // Outputs from different trees can be equal because a successful install prints DOS names, not
    // host paths. The listings compare for a similar reason: their paths are relative to the root.
    EXPECT_EQ(run.out, reference.out);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(ListingOf(tree->Drive("")), ListingOf(copied.Drive("")));
    const CliRun status =
        RunCli({.argv = {QuoxcfgPath(), "--module-dir", tree->ModuleDir(""), "status"},
                .env = {{"QUOXCFG_DRIVE_C", tree->Drive("")}}});
    EXPECT_EQ(status.exit_code, 0) << Describe(status);
    // Status does print host paths, so its expected text is built from this tree's own drive and
    // not taken from the reference run.
    EXPECT_EQ(status.out, InstalledStatusOn(NoSlash(tree->Drive(""))));
  }
}

TEST(CliE2eTest, AModuleDirectoryOnNoDriveNamesBothWaysToGiveOne) {
  InstallTree tree;
  WriteSample(tree);
  ScopedTempDir elsewhere;
  const std::string before = ListingOf(tree.Drive(""));
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string dir;
  };
  const Case cases[] = {
      {"--module-dir off the drive",
       {QuoxcfgPath(), "--module-dir", elsewhere.path(), "install"},
       elsewhere.path() + "/"},
      {"the built program's own directory", {QuoxcfgPath(), "install"}, ProgramHostDirectory()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drive C: is the one mapping given, and both directories lie outside it. The second case
    // names no directory, so the message must show the program's own.
    const CliRun run = RunCli({.argv = c.argv, .env = {{"QUOXCFG_DRIVE_C", tree.Drive("")}}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("quoxcfg: ")) << run.err;
    // The pieces are looked for separately, which leaves the wording and order between them free.
    for (const std::string& piece :
         {NoSlash(c.dir), std::string("is on no DOS drive"), std::string("QUOXCFG_DRIVE_"),
          std::string("--dosbox-conf"), std::string("--module-dir"),
          std::string("QUOXCFG_MODULE_DIR")}) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << "no \"" << piece << "\" in " << run.err;
    }
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
  // The refused directory must stay empty too: no settings file may be left in it.
  EXPECT_TRUE(NamesIn(elsewhere.path()).empty());
}

// ---------------------------------------------------------------------------
// Diagnostics after a run-time error stop.

const std::regex kRuntimeErrorLine("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");

TEST(CliE2eTest, AReadOnlyModuleListStopsTheUninstallWithOneLineNamingIt) {
  InstallTree tree;
  WriteInstalled(tree);
  ASSERT_EQ(::chmod(tree.Lord("3RDPARTY.DAT").c_str(), 0444), 0);
  // The snapshot has to follow the chmod. Listings include modes, so one taken earlier would
  // differ from the final one even if the program changed nothing.
  const std::string before = ListingOf(tree.Drive(""));
  const CliRun run = RunCli(InTree(tree, {"uninstall"}));
  // The exit code is the number of the run-time error, 005 in the line checked next.
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_TRUE(std::regex_search(run.out, kRuntimeErrorLine)) << run.out;
  EXPECT_TRUE(HasLine(run.out,
                      "  ** C:\\LORD\\3RDPARTY.DAT is read-only: it may not be written "
                      "by this user"))
      << run.out;
  // "quoxcfg: <action> <DOS name> (<host path>): <reason>"
  const std::string head =
      "quoxcfg: cannot replace C:\\LORD\\3RDPARTY.DAT (" + tree.Lord("3RDPARTY.DAT") + "): ";
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.starts_with(head + "read-only: ")) << run.err;
  // "read-only: \n" is 12 characters, so at least 13 must follow head. That proves some
  // explanation stands between the label and the newline.
  EXPECT_GT(run.err.size(), head.size() + std::string("read-only: \n").size()) << run.err;
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

TEST(CliE2eTest, AHostErrorOfAnotherUserIsNamedWithItsReason) {
  // Both the chown to another user and the switch to that user need root's privileges.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: it runs the program as another user (setpriv)";
  }
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  // The list is made writable for the other user so that it is not what stops the install. The
  // failure then comes from creating QUOX.BAT.
  ASSERT_EQ(::chmod(tree.Lord("3RDPARTY.DAT").c_str(), 0666), 0);
  // The LORD directory stays root's, 0755: QUOX.BAT cannot be created there.
  for (const std::string& dir :
       {RootOf(tree), tree.Drive(""), tree.Drive("DOORS"), tree.Lord("")}) {
    // User 4321 needs search permission on the directories leading to the files. Mode 0755 grants
    // that but keeps writing to the owner.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
  }
  ASSERT_EQ(::chown(tree.ModuleDir("").c_str(), 4321, 4321), 0);
  const std::string lord_before = ListingOf(tree.Lord(""));
  CliCall call = InTree(tree, {"install"});
  // Clearing the groups drops any supplementary group of root's that could still grant access.
  // setpriv replaces itself with the program, so the exit code seen is the program's own.
  call.argv.insert(call.argv.begin(),
                   {"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", "--"});
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 5) << Describe(run);
  EXPECT_TRUE(std::regex_search(run.out, kRuntimeErrorLine)) << run.out;
  EXPECT_EQ(run.err, "quoxcfg: cannot write C:\\LORD\\QUOX.BAT (" + tree.Lord("QUOX.BAT") +
                         "): Permission denied\n");
  // The module list could have been written, yet it must be unchanged: a failed launcher may not
  // leave an entry behind.
  EXPECT_EQ(ListingOf(tree.Lord("")), lord_before);
  // QUOXCFG.CFG is there because user 4321 owns this directory and the settings are written before
  // the launcher is tried. The exact list of names also rules out leftover temporary files.
  EXPECT_EQ(NamesIn(tree.ModuleDir("")),
            (std::vector<std::string>{"QUOXCFG.CFG", "ZEMBREL.EXE", "quoxcfg"}));
}

// ---------------------------------------------------------------------------
// Standard output gone, and no drive mapped.

TEST(CliE2eTest, AReaderThatHasGoneCostsTheLinesNotTheCommand) {
  InstallTree gone, kept;
  for (const InstallTree* tree : {&gone, &kept}) WriteSample(*tree);
  // The order matters, since the uninstall works on what the install left. The tree "kept" goes
  // through the same two commands with its output read, as the control.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install"},
        std::vector<std::string>{"uninstall", "--delete-files"}}) {
    SCOPED_TRACE(args[0]);
    CliCall call = InTree(gone, args);
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default, or fails
    // with EPIPE. Exit code 0 shows that neither stopped the work.
    call.stdout_reader_gone = true;
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
    ASSERT_EQ(RunCli(InTree(kept, args)).exit_code, 0);
    EXPECT_EQ(ListingOf(gone.Drive("")), ListingOf(kept.Drive("")));
  }
  EXPECT_EQ(ReadFileBytes(gone.Lord("3RDPARTY.DAT")), kOtherModules);
  // The install announced itself, and the news item outlasts the uninstall, while the module list
  // above is back to its original bytes.
  EXPECT_EQ(ReadFileBytes(gone.Lord("LOGNOW.TXT")), "Today's news\r\n" + kNewsItem);
}

}  // namespace
}  // namespace e2e
