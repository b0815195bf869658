// status --all through the real binary: a LORD tree with three modules set
// up cleanly reports nothing, and each kind of fault, planted one at a time
// in a copy of that tree, is reported as exactly its own lines, and in the
// JSON document as the same findings; the tree is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_run.h"
#include "install_tree.h"
#include "json_value.h"
#include "temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeDirs;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// ---------------------------------------------------------------------------
// The clean set-up: The Zembrel, an IGM in C:\DOORS\IGM started from a
// launcher in the LORD directory, and a duel on drive D: whose launcher
// changes drives and skips its program when started without an argument.

const std::string kModuleList =
    "; LORD in-game modules\r\n"
    "C:\\LORD\\IGM.BAT *\r\n`2Visit the `0IGM.\r\n"
    "D:\\MODS\\DUEL\\DUEL.BAT *\r\n`2Duel at the `0river.\r\n"
    "C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n";
const std::string kMaintenance =
    "@ECHO OFF\r\ncall igm.bat /M\r\ncall d:\\mods\\duel\\duel.bat /M\r\ncall quox.bat /M\r\n";
// IGM is found as IGM.EXE in the directory the launcher changes to.
const std::string kIgmLauncher = "@ECHO OFF\r\nCD \\DOORS\\IGM\r\nIGM %1\r\nCD \\LORD\r\n";
const std::string kDuelLauncher =
    "@echo off\r\nrem The duel's launcher\r\nif \"%1\"==\"\" goto end\r\nd:\r\ncd \\mods\\duel\r\n"
    "duel.exe %1\r\n:end\r\nc:\r\ncd \\lord\r\n";

// Builds the clean set-up afresh for a test and turns DOS-side names into host paths under one
// common root. Each test makes its own, so a fault planted in one tree cannot reach another test.
class SetUpTree {
 public:
  // The files written here must agree with each other: each launcher in the module list exists,
  // each is called from MAINT.BAT, and each program a launcher starts is present. A change to one
  // of them that breaks this makes the clean rows fail and adds extra lines to the others.
  SetUpTree() {
    WriteFileBytes(tree_.Lord("3RDPARTY.DAT"), kModuleList);
    WriteFileBytes(tree_.Lord("MAINT.BAT"), kMaintenance);
    WriteFileBytes(tree_.Lord("QUOX.BAT"), testing_support::kLauncher);
    // The settings file in the module's directory names the LORD directory it belongs to. The rows
    // that take The Zembrel out treat it as one of the module's parts, beside its launcher.
    WriteFileBytes(tree_.ModuleDir("QUOXCFG.CFG"), "C:\\LORD\\\r\n");
    WriteFileBytes(tree_.Lord("IGM.BAT"), kIgmLauncher);
    // Two bytes are enough for a program here, since the clean rows expect no finding for it.
    WriteFileBytes(tree_.Drive("DOORS/IGM/IGM.EXE"), "MZ");
    WriteFileBytes(D("MODS/DUEL/DUEL.BAT"), kDuelLauncher);
    WriteFileBytes(D("MODS/DUEL/DUEL.EXE"), "MZ");
  }

  const InstallTree& tree() const { return tree_; }
  std::string C(const std::string& name) const { return tree_.Drive(name); }
  // Drive D: lies beside C under the same root, so a snapshot of the root covers both drives.
  std::string D(const std::string& name) const { return Root() + "/D/" + name; }
  std::string Root() const {
    // The path of drive C ends in "/C/", three characters: "/tmp/t/C/" gives "/tmp/t". The cut
    // depends on that ending, so a change in how the tree names its drive directory has to be
    // followed here.
    const std::string c = tree_.Drive("");
    return c.substr(0, c.size() - 3);  // without "/C/"
  }

  // Adds the mapping of drive D: to what InTree sets up. Without it the duel's launcher would be
  // on a drive that is not mapped, and the clean set-up would not be clean.
  CliCall Call(std::vector<std::string> args) const {
    CliCall call = InTree(tree_, std::move(args));
    call.env["QUOXCFG_DRIVE_D"] = D("");
    return call;
  }

 private:
  InstallTree tree_;
};

// Reads the whole file and writes it back longer, so bytes such as Ctrl-Z or a missing line end
// stay as the caller gave them.
void Append(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, ReadFileBytes(path) + bytes);
}

// Changes the first occurrence and no other, so `from` must be long enough to hit the intended
// line. Replacements made one after the other see each other's result.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFileBytes(path);
  const size_t at = text.find(from);
  // Stops a row whose text no longer matches the set-up from passing with nothing planted. The
  // assertion leaves this function alone: the failure is recorded, but the caller goes on.
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  WriteFileBytes(path, text.replace(at, from.size(), to));
}

// Every entry under the tree: its type, mode, size, modification time and
// bytes, so that any change the status makes shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // The directory iterator gives entries in no fixed order; the map sorts them by path, so two
  // snapshots compare equal whenever the trees are equal. A file added or removed shows as a key
  // too many or too few.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    // lstat describes a symbolic link itself, so replacing a file by a link to equal bytes would
    // still show as a change of type.
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
    // The modification time with its nanoseconds catches a file rewritten with the same bytes. The
    // access time is left out because reading a file may change it.
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    // Directories and links have no bytes of their own to read here; their mode, size and time
    // must do.
    if (S_ISREG(st.st_mode)) facts += " " + ReadFileBytes(entry.path());
    entries[entry.path()] = facts;
  }
  return entries;
}

// ---------------------------------------------------------------------------
// The table: one row per kind of finding, and the clean set-ups.

struct Row {
  // Becomes the test's name, so it must be unique and hold letters, digits or underscores. The
  // test also picks the expected module status from it, so renaming a row of The Zembrel can
  // change what is expected.
  const char* id;
  // Runs on a fresh clean tree before the snapshot is taken, so what it changes is not held
  // against the program.
  std::function<void(const SetUpTree&)> plant;
  // The full expected output in its order. Lines holding ": note: " are notes: they are printed
  // too, but count neither towards the exit code nor towards the number of findings.
  std::vector<std::string> lines;  // {C} and {D} stand for the drives' host directories
  std::map<std::string, std::string> env = {};
};

const Row kRows[] = {
    {.id = "CleanSetUpOfThreeModules", .plant = [](const SetUpTree&) {}, .lines = {}},
    {.id = "CleanWithAnEndOfTextMarkAndTrailingCommentsInMaintBat",
     .plant =
         [](const SetUpTree& t) {
           // A second mark after the first is not text that LORD would miss, so this gives no
           // text-after-ctrl-z finding.
           Append(t.C("LORD/3RDPARTY.DAT"), "\x1a\x1a");
           // A blank line, a remark and a label hold nothing that DOS would run, even though the
           // remark mentions a batch file without CALL.
           Append(t.C("LORD/MAINT.BAT"), "\r\nrem other.bat without CALL, last of all\r\n:end\r\n");
           Replace(t.C("LORD/MAINT.BAT"), "call quox.bat /M", "quox.bat /M");
         },
     .lines = {}},
    // 3RDPARTY.DAT.
    {.id = "EntryWithoutItsText",
     .plant =
         [](const SetUpTree& t) {
           // The launcher named here exists, so the missing text line is the one thing wrong with
           // the entry.
           Append(t.C("LORD/3RDPARTY.DAT"), "C:\\DOORS\\IGM\\IGM.EXE *\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: entry-without-text: C:\\DOORS\\IGM\\IGM.EXE "
               "({C}/DOORS/IGM/IGM.EXE): the file ends after this launcher line: the entry has "
               "no text line"}},
    {.id = "LauncherNotThereRelativeToTheLordDirectory",
     .plant =
         [](const SetUpTree& t) { Append(t.C("LORD/3RDPARTY.DAT"), "GONE.BAT *\r\nGone.\r\n"); },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: launcher-not-found: C:\\LORD\\GONE.BAT "
               "({C}/LORD/GONE.BAT): it is not there (GONE.BAT is a relative name: LORD runs it "
               "in C:\\LORD), nor on the PATH (Z:\\)"}},
    {.id = "LauncherOnADriveNotMapped",
     .plant =
         [](const SetUpTree& t) {
           // With no host directory for E: there is no host path to show, so the expected line has
           // no parentheses after the DOS name.
           Append(t.C("LORD/3RDPARTY.DAT"), "E:\\IGM\\IGM.BAT *\r\nOn E:.\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: launcher-not-found: E:\\IGM\\IGM.BAT: drive E: is not "
               "mapped; map it with QUOXCFG_DRIVE_E=<host directory> or a mount line in "
               "--dosbox-conf FILE"}},
    {.id = "LauncherInADirectoryNotThere",
     .plant =
         [](const SetUpTree& t) {
           // DOORS exists and GONE does not, so the finding names the missing directory instead of
           // just the missing file.
           Append(t.C("LORD/3RDPARTY.DAT"), "C:\\DOORS\\GONE\\GONE.BAT *\r\nGone.\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: launcher-not-found: C:\\DOORS\\GONE\\GONE.BAT "
               "({C}/DOORS/GONE/GONE.BAT): there is no directory {C}/DOORS/GONE"}},
    {.id = "LauncherWithALongName",
     .plant =
         [](const SetUpTree& t) {
           // The file is really there, which keeps launcher-not-found out of the result.
           // ZembrelQuox has 11 characters, over the limit of 8; its first six and ~1 make
           // ZEMBRE~1.
           WriteFileBytes(t.C("DOORS/ZembrelQuox/QUOX.BAT"), "@ECHO OFF\r\n");
           Append(t.C("LORD/3RDPARTY.DAT"), "C:\\DOORS\\ZembrelQuox\\QUOX.BAT *\r\nLong.\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: long-name: C:\\DOORS\\ZembrelQuox\\QUOX.BAT "
               "({C}/DOORS/ZembrelQuox/QUOX.BAT): ZembrelQuox is longer than 8 characters, and "
               "DOS knows only 8.3 names: DOSBox shows it as ZEMBRE~1"}},
    {.id = "LauncherListedTwiceInAnotherSpelling",
     .plant =
         [](const SetUpTree& t) {
           Append(t.C("LORD/3RDPARTY.DAT"), "c:\\lord\\igm.bat *\r\nThe IGM again.\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: listed-twice: C:\\lord\\igm.bat ({C}/LORD/IGM.BAT): "
               "line 2 lists the same launcher; LORD shows both entries"}},
    {.id = "LinesNotEndingInCrLf",
     .plant =
         [](const SetUpTree& t) {
           Replace(t.C("LORD/3RDPARTY.DAT"), "modules\r\n", "modules\n");
           Replace(t.C("LORD/3RDPARTY.DAT"), "IGM.\r\n", "IGM.\n");
           Replace(t.C("LORD/3RDPARTY.DAT"), "Zembrel.\r\n", "Zembrel.");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:1: line-end: C:\\LORD\\3RDPARTY.DAT "
               "({C}/LORD/3RDPARTY.DAT): line 1 ends in LF alone, not CR LF (and 1 more line)",
               "{C}/LORD/3RDPARTY.DAT:7: line-end: C:\\LORD\\3RDPARTY.DAT "
               "({C}/LORD/3RDPARTY.DAT): line 7 has no line end"}},
    {.id = "TextAfterAnEndOfTextMark",
     .plant =
         [](const SetUpTree& t) {
           // The literal is split because the C after \x1a would be taken as another hex digit.
           // The 25 bytes are 19 for the launcher line and 6 for "Old.", each with its CR LF.
           Append(t.C("LORD/3RDPARTY.DAT"),
                  "\x1a"
                  "C:\\LORD\\OLD.BAT *\r\nOld.\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: text-after-ctrl-z: C:\\LORD\\3RDPARTY.DAT "
               "({C}/LORD/3RDPARTY.DAT): LORD stops reading at the Ctrl-Z in line 8: the 25 "
               "bytes after it are never read"}},
    // A name another user chose holds no control sequence for the
    // operator's terminal, in the lines or the JSON document.
    {.id = "NamesAsTheScreenShowsThem",
     .plant =
         [](const SetUpTree& t) {
           // ESC and BEL would set a terminal's window title if they were printed raw. The
           // expected line shows them as the arrow and the bullet that the DOS character set has
           // at those codes.
           Append(t.C("LORD/3RDPARTY.DAT"), "C:\\LORD\\\x1b]0;X\x07.BAT *\r\nX\r\n");
         },
     .lines = {"{C}/LORD/3RDPARTY.DAT:8: launcher-not-found: C:\\LORD\\\u2190]0;X\u2022.BAT "
               "({C}/LORD/\u2190]0;X\u2022.BAT): it is not there"}},
    // MAINT.BAT.
    {.id = "MaintenanceBatchStartedWithoutCall",
     .plant =
         [](const SetUpTree& t) {
           Replace(t.C("LORD/MAINT.BAT"), "call igm.bat /M", "igm.bat /M");
         },
     .lines = {"{C}/LORD/MAINT.BAT:2: batch-without-call: C:\\LORD\\IGM.BAT ({C}/LORD/IGM.BAT): "
               "DOS never comes back from a batch file started without CALL, so line 3 and the "
               "lines after it do not run once it has; write: call igm.bat /M"}},
    {.id = "MaintenanceNamesABatchFileNotThere",
     .plant =
         [](const SetUpTree& t) {
           // The DOS name keeps the spelling of the batch file. In the host path the directory
           // that exists appears under its real name, DOORS, and the rest as it was written.
           Append(t.C("LORD/MAINT.BAT"), "call c:\\doors\\gone\\maint.bat\r\n");
         },
     .lines = {"{C}/LORD/MAINT.BAT:5: program-not-found: C:\\doors\\gone\\maint.bat "
               "({C}/DOORS/gone/maint.bat): there is no directory {C}/DOORS/gone"}},
    // The batch launchers.
    {.id = "LaunchersProgramNotThere",
     .plant = [](const SetUpTree& t) { fs::remove(t.D("MODS/DUEL/DUEL.EXE")); },
     .lines = {"{D}/MODS/DUEL/DUEL.BAT:6: program-not-found: D:\\MODS\\DUEL\\duel.exe "
               "({D}/MODS/DUEL/duel.exe): it is not there, nor on the PATH (Z:\\)"}},
    {.id = "TheModulesOwnProgramNotThere",
     .plant = [](const SetUpTree& t) { fs::remove(t.tree().ModuleDir("ZEMBREL.EXE")); },
     .lines = {"{C}/LORD/QUOX.BAT:4: program-not-found: C:\\DOORS\\QUOX\\Zembrel.EXE "
               "({C}/DOORS/QUOX/Zembrel.EXE): it is not there, nor on the PATH (Z:\\)"}},
    {.id = "LauncherChangesToADriveNotMapped",
     .plant =
         [](const SetUpTree& t) { Replace(t.C("LORD/IGM.BAT"), "CD \\DOORS", "F:\r\nCD \\DOORS"); },
     .lines = {"{C}/LORD/IGM.BAT:2: drive-not-mapped: F:\\: DOS cannot change to it: drive F: is "
               "not mapped; map it with QUOXCFG_DRIVE_F=<host directory> or a mount line in "
               "--dosbox-conf FILE"}},
    {.id = "LauncherChangesToADirectoryNotThere",
     .plant =
         [](const SetUpTree& t) {
           // The failed CD moves nothing, so the program on the next line is looked for in
           // C:\LORD, the directory the launcher was started in.
           Replace(t.C("LORD/IGM.BAT"), "CD \\DOORS\\IGM", "CD \\DOORS\\IGM2");
           // The extension is needed for the second finding: a bare IGM could be taken for the
           // launcher itself, IGM.BAT in C:\LORD.
           Replace(t.C("LORD/IGM.BAT"), "IGM %1", "IGM.EXE %1");
         },
     // DOS stays in C:\LORD, where there is no IGM.EXE either.
     .lines = {"{C}/LORD/IGM.BAT:2: directory-not-found: C:\\DOORS\\IGM2 ({C}/DOORS/IGM2): DOS "
               "cannot change to this directory: it is not there",
               "{C}/LORD/IGM.BAT:3: program-not-found: C:\\LORD\\IGM.EXE ({C}/LORD/IGM.EXE): it "
               "is not there, nor on the PATH (Z:\\)"}},
    {.id = "LauncherDoesNotPassItsArgumentOn",
     .plant = [](const SetUpTree& t) { Replace(t.C("LORD/IGM.BAT"), "IGM %1", "IGM"); },
     .lines = {"{C}/LORD/IGM.BAT: argument-not-passed: C:\\LORD\\IGM.BAT ({C}/LORD/IGM.BAT): line "
               "2 of C:\\LORD\\3RDPARTY.DAT starts it with *, but no line that runs gives %1 to a "
               "program"}},
    // Where the check cannot tell, it says so in a note, which is no
    // finding: a CD to a variable leaves the directory unknown, so the
    // programs after it are not looked for. An IF EXIST of a name that is
    // not there never runs its command.
    {.id = "WhatItCannotTellIsANoteAndNoFinding",
     .plant =
         [](const SetUpTree& t) {
           Replace(t.C("LORD/IGM.BAT"), "CD \\DOORS\\IGM",
                   "IF EXIST C:\\NOPE\\X.DAT C:\\NOPE\\X.EXE\r\nCD %IGMDIR%\r\nNOPE.EXE");
         },
     .lines = {"{C}/LORD/IGM.BAT:3: note: CD %IGMDIR%: the check cannot tell where DOS goes: the "
               "name holds a variable or an argument",
               "{C}/LORD/IGM.BAT:4: note: NOPE.EXE: the current directory of drive C: is not known "
               "here",
               "{C}/LORD/IGM.BAT:5: note: IGM: the current directory of drive C: is not known "
               "here",
               // IGM may be a batch file that changes drives.
               "{C}/LORD/IGM.BAT:6: note: CD \\LORD: the check cannot tell where DOS goes: the "
               "current drive is not known here"}},
    // The Zembrel itself.
    {.id = "TheZembrelNotInstalled",
     .plant =
         [](const SetUpTree& t) {
           // The list entry, the maintenance call, the launcher and the settings file all go.
           // Leaving either of the two files would add a left-behind finding, as the next row
           // shows.
           Replace(t.C("LORD/3RDPARTY.DAT"),
                   "C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n", "");
           Replace(t.C("LORD/MAINT.BAT"), "call quox.bat /M\r\n", "");
           fs::remove(t.C("LORD/QUOX.BAT"));
           fs::remove(t.tree().ModuleDir("QUOXCFG.CFG"));
         },
     .lines = {"{C}/LORD: not-installed: C:\\LORD\\ ({C}/LORD): The Zembrel is not installed "
               "in this LORD directory"}},
    {.id = "TheZembrelsLauncherLeftBehind",
     .plant =
         [](const SetUpTree& t) {
           // With the entry and the call gone the module counts as not installed, yet its launcher
           // and settings file stay. That makes three findings: one for the module and one for
           // each file.
           Replace(t.C("LORD/3RDPARTY.DAT"),
                   "C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n", "");
           Replace(t.C("LORD/MAINT.BAT"), "call quox.bat /M\r\n", "");
         },
     .lines = {"{C}/LORD: not-installed: C:\\LORD\\ ({C}/LORD): The Zembrel is not installed "
               "in this LORD directory",
               "{C}/LORD/QUOX.BAT: left-behind: C:\\LORD\\QUOX.BAT ({C}/LORD/QUOX.BAT): is left "
               "behind: The Zembrel is not installed",
               "{C}/DOORS/QUOX/QUOXCFG.CFG: left-behind: C:\\DOORS\\QUOX\\QUOXCFG.CFG "
               "({C}/DOORS/QUOX/QUOXCFG.CFG): is left behind: The Zembrel is not installed"}},
    {.id = "TheZembrelsMaintenanceCallMissing",
     .plant =
         [](const SetUpTree& t) { Replace(t.C("LORD/MAINT.BAT"), "call quox.bat /M\r\n", ""); },
     .lines = {"{C}/LORD/MAINT.BAT: part-missing: C:\\LORD\\MAINT.BAT ({C}/LORD/MAINT.BAT): does "
               "not call QUOX.BAT, so The Zembrel gets no maintenance: The Zembrel is partly "
               "installed"}},
};

// Puts the host directories of this run's temporary tree into an expected text. The final slash is
// dropped because the texts write their own: with drive C at "/tmp/t/C/", "{C}/LORD" becomes
// "/tmp/t/C/LORD".
std::string Filled(std::string text, const SetUpTree& tree) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>("{C}", tree.C("").substr(0, tree.C("").size() - 1)),
        std::pair<std::string, std::string>("{D}", tree.D("").substr(0, tree.D("").size() - 1))}) {
    // Searches from the start after each replacement until no key is left, so a line that names
    // its file twice is filled in both places. It ends because the host path does not hold the key
    // itself.
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

// Splits the output so that a mismatch is shown line by line. Empty output gives an empty list,
// which is what a clean tree expects.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Marks a last line without a newline, so that it cannot equal an expected line: "a\nb" gives
  // "a" and "b (no line end)".
  if (start < text.size()) lines.push_back(text.substr(start) + " (no line end)");
  return lines;
}

// A finding or a note of the JSON document as its line: the file by its
// host path (by its DOS name when it has none).
std::string LineOf(const JsonValue& finding) {
  // Builds the same text that the plain output prints, so one list of expected lines serves both
  // forms: file, line number if any, kind, DOS name with its host path if any, then the message.
  const JsonValue& file = finding["file"];
  std::string line = file["host_path"].type == JsonValue::kString ? file["host_path"].string
                                                                  : file["dos_name"].string;
  // A finding about a whole file or directory carries no number, and the line then goes from the
  // path straight to the kind.
  if (finding["line"].type == JsonValue::kNumber)
    line += ":" + std::to_string(static_cast<long>(finding["line"].number));
  // Notes are recognised by having no kind, and get the word the plain output uses for them.
  line +=
      ": " + (finding["kind"].type == JsonValue::kString ? finding["kind"].string : "note") + ": ";
  if (finding["dos_name"].type == JsonValue::kString) {
    line += finding["dos_name"].string;
    // The host path is optional within the name: a launcher on the unmapped drive E: gives
    // "E:\IGM\IGM.BAT: " and one on C: gives the DOS name with the host path in parentheses.
    if (finding["host_path"].type == JsonValue::kString)
      line += " (" + finding["host_path"].string + ")";
    line += ": ";
  }
  return line + finding["message"].string;
}

class StatusAllTest : public testing::TestWithParam<Row> {};

// Runs the check twice over the same planted tree, first as text and then as JSON, and holds both
// against the one list of lines. The tree is compared after the second run, so a change made by
// either run shows.
TEST_P(StatusAllTest, ReportsExactlyWhatIsPlantedAndChangesNothing) {
  const Row& row = GetParam();
  SetUpTree tree;
  row.plant(tree);
  std::vector<std::string> expected;
  for (const std::string& line : row.lines) expected.push_back(Filled(line, tree));
  // Notes are left out of the count, so a tree that gives nothing but notes still ends with exit
  // code 0 and an empty standard error.
  const size_t findings = std::count_if(expected.begin(), expected.end(), [](const std::string& l) {
    return l.find(": note: ") == std::string::npos;
  });
  const int exit_code = findings == 0 ? 0 : 19;
  // The summary goes to standard error and has its own singular: "found 1 finding", but "found 2
  // findings". The JSON run must print the same summary there.
  const std::string end_line =
      findings == 0 ? ""
                    : Filled("quoxcfg: found " + std::to_string(findings) +
                                 (findings == 1 ? " finding" : " findings") +
                                 " in LORD's module set-up in C:\\LORD\\ ({C}/LORD); standard "
                                 "output says what and where\n",
                             tree);
  // Must come after the planting and before the first run; taken earlier it would report the
  // planted fault as a change.
  const auto before = Snapshot(tree.Root());

  CliCall call = tree.Call({"status", "--all"});
  for (const auto& [name, value] : row.env) call.env[name] = value;
  const CliRun lines = RunCli(call);
  EXPECT_EQ(lines.exit_code, exit_code) << Describe(lines);
  EXPECT_EQ(LinesOf(lines.out), expected) << Describe(lines);
  EXPECT_EQ(lines.err, end_line);

  // The same call is used again with one more argument, so both runs see the same environment.
  call.argv.push_back("--json");
  const CliRun json = RunCli(call);
  EXPECT_EQ(json.exit_code, exit_code) << Describe(json);
  EXPECT_EQ(json.err, end_line);
  std::string error;
  const std::optional<JsonValue> document = ParseJson(json.out, &error);
  ASSERT_TRUE(document) << error << "\n" << json.out;
  EXPECT_EQ((*document)["exit_code"].number, exit_code);
  // The status speaks of The Zembrel alone, so faults of the other modules, and even its missing
  // ZEMBREL.EXE, leave it "installed". A new row that affects the list entry or the maintenance
  // call needs its place in this choice.
  EXPECT_EQ((*document)["status"].string,
            std::string(row.id).starts_with("TheZembrelNot") ||
                    std::string(row.id).starts_with("TheZembrelsLauncher")
                ? "not_installed"
            : std::string(row.id) == "TheZembrelsMaintenanceCallMissing" ? "partly_installed"
                                                                         : "installed");
  // The document keeps findings and notes in two arrays while the text mixes them, so the expected
  // lines are parted the same way. Each part keeps its order, and that order is compared too.
  std::vector<std::string> found, expected_findings, expected_notes;
  for (const std::string& line : expected)
    (line.find(": note: ") == std::string::npos ? expected_findings : expected_notes)
        .push_back(line);
  for (const JsonValue& finding : (*document)["findings"].array) found.push_back(LineOf(finding));
  EXPECT_EQ(found, expected_findings) << json.out;
  found.clear();
  for (const JsonValue& note : (*document)["notes"].array) found.push_back(LineOf(note));
  EXPECT_EQ(found, expected_notes) << json.out;

  EXPECT_EQ(Snapshot(tree.Root()), before) << "status --all changed the tree";
}

// The plain status takes --json too: its parts and its findings, with the
// exit codes of the plain status.
TEST(StatusJsonTest, ThePlainStatusAsADocument) {
  SetUpTree tree;
  // This is the fault of the row TheZembrelsMaintenanceCallMissing, but without --all it ends with
  // exit code 17 instead of 19.
  Replace(tree.C("LORD/MAINT.BAT"), "call quox.bat /M\r\n", "");
  const CliRun run = RunCli(tree.Call({"status", "--json"}));
  EXPECT_EQ(run.exit_code, 17) << Describe(run);
  std::string error;
  const std::optional<JsonValue> document = ParseJson(run.out, &error);
  ASSERT_TRUE(document) << error << "\n" << run.out;
  const JsonValue& doc = *document;
  EXPECT_EQ(doc["status"].string, "partly_installed");
  EXPECT_EQ(doc["exit_code"].number, 17);
  EXPECT_EQ(doc["lord_directory"]["dos_name"].string, "C:\\LORD\\");
  EXPECT_EQ(doc["lord_directory"]["host_path"].string, tree.C("LORD"));
  EXPECT_TRUE(doc["parts"]["module_list_entry"].boolean);
  // The type is checked as well, because a false value alone would not show that the document
  // really holds a JSON boolean here.
  EXPECT_EQ(doc["parts"]["maintenance_call"].type, JsonValue::kBool);
  EXPECT_FALSE(doc["parts"]["maintenance_call"].boolean);
  // An ASSERT, because the lines below index the first element and must not run on an empty array.
  ASSERT_EQ(doc["findings"].array.size(), 1u) << run.out;
  EXPECT_EQ(doc["findings"].array[0]["kind"].string, "part-missing");
  // A call that is missing has no line to point to, so the number is null while the file is still
  // named.
  EXPECT_EQ(doc["findings"].array[0]["line"].type, JsonValue::kNull);
  EXPECT_EQ(doc["findings"].array[0]["host_path"].string, tree.C("LORD/MAINT.BAT"));
  EXPECT_EQ(doc["findings"].array[0]["file"]["dos_name"].string, "C:\\LORD\\MAINT.BAT");
  EXPECT_EQ(doc["findings"].array[0]["file"]["host_path"].string, tree.C("LORD/MAINT.BAT"));
}

// Where there is nothing to check, the usual codes: nothing on standard
// output but the document, which says so; the plain status's document too,
// and a LORD directory that is not there at all.
TEST(StatusJsonTest, WithoutLordExeOrTheModuleListTheUsualCodes) {
  // The empty name makes the path below the LORD directory itself, so the whole directory is
  // removed in that round.
  for (const char* missing : {"LORD.EXE", "3RDPARTY.DAT", ""}) {
    for (const bool all : {true, false}) {
      SCOPED_TRACE(std::string(missing) + (all ? ", --all" : ""));
      SetUpTree tree;
      std::filesystem::remove_all(tree.C("LORD/") + missing);
      // Just 3RDPARTY.DAT starts with a 3. For the empty name the first character is the
      // terminating zero, so a missing directory counts as a missing LORD.EXE: exit code 12, not
      // 13.
      const bool no_lord_exe = missing[0] != '3';
      std::vector<std::string> command = {"status"};
      if (all) command.push_back("--all");
      const CliRun lines = RunCli(tree.Call(command));
      EXPECT_EQ(lines.exit_code, no_lord_exe ? 12 : 13) << Describe(lines);
      // The wording is checked for --all alone; for the plain status the exit code, and the
      // agreement between its text and JSON runs, are what is tested.
      if (all) {
        EXPECT_EQ(lines.out, "");
        EXPECT_TRUE(lines.err.starts_with(std::string("quoxcfg: ") +
                                          (no_lord_exe ? "LORD.EXE" : "3RDPARTY.DAT") +
                                          " not found: looked for"))
            << lines.err;
      }
      command.push_back("--json");
      const CliRun json = RunCli(tree.Call(command));
      // Adding --json changes standard output and nothing else: the exit code and the message on
      // standard error stay those of the text run.
      EXPECT_EQ(json.exit_code, lines.exit_code);
      EXPECT_EQ(json.err, lines.err);
      std::string error;
      const std::optional<JsonValue> document = ParseJson(json.out, &error);
      ASSERT_TRUE(document) << error << "\n" << json.out;
      EXPECT_EQ((*document)["status"].string,
                no_lord_exe ? "lord_exe_not_found" : "module_list_not_found");
      EXPECT_EQ((*document)["exit_code"].number, lines.exit_code);
      if (all) {
        EXPECT_TRUE((*document)["findings"].array.empty());
      }
    }
  }
}

// A file the check cannot read is an unreadable finding with the host's
// reason, and the rest of the set-up is still checked; the module's own
// status cannot be told then. Root reads every file, so as root the
// program runs as another user, who may read all but that file.
class StatusUnreadableTest : public testing::TestWithParam<const char*> {};

TEST_P(StatusUnreadableTest, AFileThatCannotBeReadIsAFindingAndNoStop) {
  SetUpTree tree;
  const std::string file = tree.C(std::string("LORD/") + GetParam());
  // Opens the tree to other users, since the program may run as one of them: directories need the
  // search permission, files the read permission.
  for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
    // An entry named quoxcfg keeps its mode, because 0644 would clear its execute permission.
    if (entry.path().filename() != "quoxcfg")
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
  for (fs::path up = tree.Root(); up != up.root_path(); up = up.parent_path())
    ::chmod(up.c_str(), 0755);
  ::chmod(file.c_str(), 0);
  CliCall call = tree.Call({"status", "--all"});
  // The words go in front of the program's path, so setpriv starts it with the rest as its
  // arguments. The --json added later still lands at the end, among the program's own arguments.
  if (::geteuid() == 0)
    call.argv.insert(call.argv.begin(),
                     {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  const CliRun lines = RunCli(call);
  EXPECT_EQ(lines.exit_code, 19) << Describe(lines);
  // The finding concerns the whole file and so has no line number; the host path appears both as
  // the place and beside the DOS name.
  const std::string unreadable = file + ": unreadable: C:\\LORD\\" + GetParam() + " (" + file +
                                 "): cannot be read: Permission denied";
  // Searches for the line instead of comparing the whole output, since what else is reported
  // depends on which file was closed.
  EXPECT_NE(lines.out.find(unreadable + "\n"), std::string::npos) << lines.out;
  call.argv.push_back("--json");
  const CliRun json = RunCli(call);
  EXPECT_EQ(json.exit_code, 19) << Describe(json);
  std::string error;
  const std::optional<JsonValue> document = ParseJson(json.out, &error);
  ASSERT_TRUE(document) << error << "\n" << json.out;
  // IGM.BAT belongs to another module, so The Zembrel can still be judged without it. The module
  // list and MAINT.BAT hold its own parts, and with either unread the status is "unknown".
  EXPECT_EQ((*document)["status"].string,
            std::string(GetParam()) == "IGM.BAT" ? "installed" : "unknown");
  bool said = false;
  for (const JsonValue& finding : (*document)["findings"].array)
    said = said ||
           (finding["kind"].string == "unreadable" && finding["file"]["host_path"].string == file);
  EXPECT_TRUE(said) << json.out;
}

// The game's user writes MAINT.BAT and root runs the check: a "drive"
// that is no letter, any byte at all, in a CD and a drive change, is no
// index into anything (the sanitizer build runs this too), and DOS cannot
// go there; a link of the game's user to a file of root's is not read.
TEST(StatusHostileTest, NoByteOfTheGamesFilesIsTrusted) {
  SetUpTree tree;
  std::string lines = "@ECHO OFF\r\n";
  // The byte 0 is left out; the other 255 values are tried unless the test below skips them.
  for (int byte = 1; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // Letters would be genuine drive names, and CR or LF would break the batch line in two.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\n' || c == '\r') continue;
    // Three lines for each byte: for '1' they are "CD \1:X Y", "1:" and "cd 1:\x". The drive
    // position is thus reached through a path after a backslash, a bare drive change and a CD that
    // names a drive.
    lines += std::string("CD \\") + c + ":X Y\r\n" + c + ":\r\ncd " + c + ":\\x\r\n";
  }
  WriteFileBytes(tree.C("LORD/MAINT.BAT"), lines + "call quox.bat /M\r\n");
  // Lies outside the tree, so neither the change of owner below nor a walk through the tree
  // touches it.
  ScopedTempDir root_only;
  // The text is a batch command on purpose: a check that read it would be likely to name the batch
  // file in its output, where the test looks for it.
  WriteFileBytes(root_only.Path("secret"), "call SECRET-TEXT-OF-ROOT.BAT\r\n");
  ::chmod(root_only.Path("secret").c_str(), 0600);
  fs::create_symlink(root_only.Path("secret"), tree.C("LORD/IGM.BAT.NEW"));
  fs::remove(tree.C("LORD/IGM.BAT"));
  // Renaming moves the link itself and leaves its target alone, so IGM.BAT becomes a link to the
  // file outside.
  fs::rename(tree.C("LORD/IGM.BAT.NEW"), tree.C("LORD/IGM.BAT"));
  if (::geteuid() == 0) {
    // lchown changes the link and not what it points to, so the tree passes to the other user
    // while the target stays root's. That difference in owner is what the last check of this test
    // relies on.
    for (const auto& entry : fs::recursive_directory_iterator(tree.Root()))
      ::lchown(entry.path().c_str(), 4242, 4242);
  }
  const CliRun run = RunCli(tree.Call({"status", "--all", "--json"}));
  EXPECT_EQ(run.exit_code, 19) << Describe(run);
  std::string error;
  // The document must still parse with the odd bytes in its names. The output can be long, so a
  // failure shows just its beginning.
  ASSERT_TRUE(ParseJson(run.out, &error)) << error << "\n" << run.out.substr(0, 2000);
  EXPECT_EQ(run.out.find("SECRET-TEXT"), std::string::npos);
  EXPECT_EQ(run.err.find("SECRET-TEXT"), std::string::npos);
  // Without root the link and its target have the same owner, so the refusal is expected in the
  // root run alone.
  if (::geteuid() == 0) {
    EXPECT_NE(run.out.find("the check does not follow"), std::string::npos)
        << run.out.substr(0, 3000);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, StatusUnreadableTest,
                         testing::Values("3RDPARTY.DAT", "MAINT.BAT", "IGM.BAT"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Test names may not hold a dot, so 3RDPARTY.DAT becomes 3RDPARTYDAT.
                           name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                           return name;
                         });

// A run-time error stop still gives the document, with an error member: a
// QUOXCFG.CFG the program cannot read when no --lord-dir is given.
TEST(StatusJsonTest, ARunTimeErrorGivesADocumentWithAnError) {
  SetUpTree tree;
  // The module directory is given but no LORD directory, so the program has to read its settings
  // file to find one, and that is where the error meets it.
  CliCall call =
      tree.Call({"--module-dir", tree.tree().ModuleDir(""), "status", "--all", "--json"});
  call.env["QUOXCFG_FAULT"] = "read:1:EIO";
  const CliRun run = RunCli(call);
  std::string error;
  const std::optional<JsonValue> document = ParseJson(run.out, &error);
  ASSERT_TRUE(document) << error << "\n" << Describe(run);
  EXPECT_EQ((*document)["status"].string, "error");
  // The error number, the exit code in the document and the real exit code must agree; the test
  // does not fix their value.
  EXPECT_EQ((*document)["error"]["dos_error"].number, run.exit_code) << Describe(run);
  EXPECT_EQ((*document)["exit_code"].number, run.exit_code);
  // Without this, three zeros would agree as well and a run that met no error could pass.
  EXPECT_NE(run.exit_code, 0);
  EXPECT_FALSE((*document)["error"]["message"].string.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusAllTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           // The row's id becomes the test's name, so a single row can be run or
                           // found in the results by it.
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace e2e
