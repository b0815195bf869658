// status --all held against DOS itself. Each row is a small set-up (a
// 3RDPARTY.DAT, a MAINT.BAT, launchers, and probe programs that record where
// they ran, from which directory, with which argument), run headless in
// DOSBox as LORD runs it (MAINT.BAT, then each entry's launcher, from the
// LORD directory) and through status --all --json with the same DOSBox
// configuration. DOSBox fails where its shell says so on the screen, or
// where a program the set-up means to run does not run with its argument.
// The test fails when the check reports a finding where DOSBox ran
// everything, or when DOSBox failed and no finding says so (every message
// the shell printed must be about a name some finding names).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "json_value.h"
#include "pty_session.h"
#include "setupcheck/dosbox_names.h"
#include "temp_dir.h"

namespace e2e {
namespace {

using testing_support::FileExists;
using testing_support::MakeDirs;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// A file's text that stands for the probe program itself.
const std::string kProbe = "<probe>";

struct Row {
  const char* id;
  // Files under the tree's root: "C/LORD/MAINT.BAT", "D/IGM/IGM.EXE".
  std::map<std::string, std::string> files;
  // What the set-up means to happen: each probe that must run with the
  // argument as its first word ("TAVERN.EXE /M"), or at all ("TOOL.COM").
  std::vector<std::string> runs = {};
  // More lines of the configuration's [autoexec] (PATH ...).
  std::vector<std::string> autoexec = {};
  // Host names made after the files, in an order a row needs (case twins).
  std::function<void(const std::string& root)> plant = {};
  // Where the check cannot tell, it must say so in a note and find nothing.
  bool cannot_tell = false;
};

// ---------------------------------------------------------------------------
// The table. The launcher QUOX.BAT as the install writes it, and a module
// program probe in C:\DOORS\QUOX.

const std::string kQuoxBat =
    "@ECHO OFF\r\nC:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD";
const std::string kQuoxEntry = "C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n";

std::map<std::string, std::string> With(std::map<std::string, std::string> files) {
  files.emplace("C/DOORS/QUOX/ZEMBREL.EXE", kProbe);
  return files;
}

const Row kRows[] = {
    // Set-ups the check got right before: they must stay right.
    {.id = "InstalledModuleRunsFromBothLists",
     .files = With({{"C/LORD/QUOX.BAT", kQuoxBat},
                    {"C/LORD/3RDPARTY.DAT", "; modules\r\n" + kQuoxEntry},
                    {"C/LORD/MAINT.BAT", "@ECHO OFF\r\ncall quox.bat /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M", "ZEMBREL.EXE *"}},
    {.id = "ABatchFileWithoutCallAtTheEndIsFine",
     .files = With({{"C/LORD/QUOX.BAT", kQuoxBat},
                    {"C/LORD/MAINT.BAT", "@echo off\r\nquox.bat /M\r\nrem done\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ABatchFileWithoutCallBeforeOtherLines",
     .files = With({{"C/LORD/QUOX.BAT", kQuoxBat},
                    {"C/LORD/TAVERN.EXE", kProbe},
                    {"C/LORD/MAINT.BAT", "@echo off\r\nquox.bat /M\r\ntavern.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M", "TAVERN.EXE /M"}},
    {.id = "ALauncherThatIsNotThere",
     .files = {{"C/LORD/3RDPARTY.DAT", "GONE.BAT *\r\nGone.\r\n"}}},
    {.id = "AProgramThatIsNotThere",
     .files = {{"C/LORD/MAINT.BAT", "@echo off\r\nc:\\doors\\quox\\zembrel.exe /M\r\n"}},
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ADriveThatIsNotMapped",
     .files =
         With({{"C/LORD/MAINT.BAT", "@echo off\r\ne:\r\nc:\\doors\\quox\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ADirectoryThatIsNotThere",
     .files = With({{"C/LORD/MAINT.BAT",
                     "@echo off\r\ncd \\doors\\gone\r\ncd \\doors\\quox\r\n"
                     "zembrel.exe /M\r\ncd \\lord\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "AnIfThatSkipsAProgramNotThere",
     .files = With({{"C/LORD/QUOX.BAT",
                     "@echo off\r\nif \"%1\"==\"\" goto end\r\n"
                     "c:\\doors\\quox\\zembrel.exe %1\r\n:end\r\n"},
                    {"C/LORD/3RDPARTY.DAT", kQuoxEntry}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "AGotoToALabelThatIsNotThere",
     .files = With({{"C/LORD/MAINT.BAT",
                     "@echo off\r\ngoto later\r\n:latter\r\n"
                     "c:\\doors\\quox\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ForIsNoCommandOfDosboxsShell",
     .files = With({{"C/LORD/MAINT.BAT",
                     "@echo off\r\nfor %%a in (x) do c:\\doors\\quox\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},

    // Reported before, but DOSBox runs them.
    {.id = "AProgramWithItsExtensionOnThePath",
     .files = {{"C/BIN/TOOL.COM", kProbe}, {"C/LORD/MAINT.BAT", "@echo off\r\ntool.com /M\r\n"}},
     .runs = {"TOOL.COM /M"},
     .autoexec = {"path z:\\;c:\\bin"}},
    {.id = "APathSetWithSetPathInTheConfiguration",
     .files = {{"C/BIN/TOOL.EXE", kProbe}, {"C/LORD/MAINT.BAT", "@echo off\r\ntool /M\r\n"}},
     .runs = {"TOOL.EXE /M"},
     .autoexec = {"set path=%path%;c:\\bin"}},
    {.id = "APathSetInTheLauncherItself",
     .files = {{"C/BIN/TOOL.COM", kProbe},
               {"C/LORD/L1.BAT", "@echo off\r\npath c:\\bin;z:\\\r\ntool %1\r\n"},
               {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}},
     .runs = {"TOOL.COM *"}},
    {.id = "DosboxsShellFromItsPathWithC",
     .files = With(
         {{"C/LORD/MAINT.BAT", "@echo off\r\ncommand.com /c c:\\doors\\quox\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "LoadfixFromDriveZ",
     .files = With({{"C/LORD/MAINT.BAT",
                     "@echo off\r\nloadfix.com c:\\doors\\quox\\zembrel.exe /M > nul\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "DosboxsOwnDriveZ",
     .files = With({{"C/LORD/MAINT.BAT",
                     "@echo off\r\nz:\r\nZ:\\COMMAND.COM /C "
                     "c:\\doors\\quox\\zembrel.exe /M\r\nc:\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "AShortNameForALongLauncherName",
     .files = With({{"C/LORD/LongLauncher.bat", "@echo off\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
                    {"C/LORD/MAINT.BAT", "@echo off\r\ncall LONGLA~1.BAT /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "AShortNameForALongModuleDirectory",
     .files = {{"C/DOORS/ZembrelQuox/ZEMBREL.EXE", kProbe},
               {"C/LORD/MAINT.BAT",
                "@echo off\r\ncd \\doors\\ZEMBRE~1\r\nzembrel.exe /M\r\n"
                "cd \\lord\r\n"}},
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ALongNameThatDosCutsToAnExistingOne",
     .files = With({{"C/LORD/ABCDEFGH.BAT", "@echo off\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
                    {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\ABCDEFGHIJ.BAT *\r\nCut.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TheArgumentAfterACtrlZ",
     .files = With({{"C/LORD/L1.BAT", "@echo off\r\n\x1a\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
                    {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TwoDirectoriesThatDifferOnlyInCase",
     .files = {{"C/LORD/MAINT.BAT",
                "@echo off\r\ncd \\doors\\quox\r\nzembrel.exe /M\r\ncd \\lord\r\n"}},
     .runs = {"ZEMBREL.EXE /M"},
     // DOSBox takes the one the host lists first: the probe is there.
     .plant =
         [](const std::string& root) {
           MakeDirs(root + "/C/DOORS/QUOX");
           MakeDirs(root + "/C/DOORS/quox");
           DIR* dir = ::opendir((root + "/C/DOORS").c_str());
           std::string first;
           while (const dirent* entry = ::readdir(dir)) {
             const std::string name = entry->d_name;
             if (first.empty() && (name == "QUOX" || name == "quox")) first = name;
           }
           ::closedir(dir);
           WriteFileBytes(root + "/C/DOORS/" + first + "/ZEMBREL.EXE", "<probe>");
         }},

    // DOSBox fails there, and nothing was reported before.
    {.id = "AModuleLeftInItsDirectoryBeforeARelativeName",
     .files = {{"C/DOORS/ARENA/ARENA.EXE", kProbe},
               {"C/LORD/TAVERN.EXE", kProbe},
               {"C/LORD/ARENA.BAT", "@echo off\r\ncd \\doors\\arena\r\narena.exe %1\r\n"},
               {"C/LORD/TAVERN.BAT", "@echo off\r\ntavern.exe %1\r\n"},
               {"C/LORD/MAINT.BAT", "@echo off\r\ncall arena.bat /M\r\ntavern.bat /M\r\n"}},
     .runs = {"ARENA.EXE /M", "TAVERN.EXE /M"}},
    {.id = "ALauncherThatNeverGoesBack",
     .files = With({{"C/DOORS/IGM/IGM.EXE", kProbe},
                    {"C/LORD/IGM.BAT", "@echo off\r\ncd \\doors\\igm\r\nigm %1\r\n"},
                    {"C/LORD/QUOX.BAT", kQuoxBat},
                    {"C/LORD/MAINT.BAT", "@echo off\r\ncall igm.bat /M\r\ncall quox.bat /M\r\n"}}),
     .runs = {"IGM.EXE /M", "ZEMBREL.EXE /M"}},
    {.id = "ABatchFileALauncherStartsNamesAProgramNotThere",
     .files = With(
         {{"C/LORD/RUN.BAT", "@echo off\r\nnothere.exe %1\r\n"},
          {"C/LORD/L1.BAT", "@echo off\r\ncall run.bat %1\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
          {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "ABatchFileALauncherStartsChangesToADirectoryNotThere",
     .files =
         With({{"C/LORD/GO.BAT", "@echo off\r\ncd \\doors\\gone\r\n"},
               {"C/LORD/L1.BAT", "@echo off\r\ncall go.bat\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
               {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "CrAloneJoinsTwoLines",
     .files = {{"C/LORD/A.EXE", kProbe},
               {"C/LORD/B.EXE", kProbe},
               {"C/LORD/A.BAT", "@echo off\r\na.exe %1\r\n"},
               {"C/LORD/B.BAT", "@echo off\r\nb.exe %1\r\n"},
               {"C/LORD/MAINT.BAT", "@echo off\rcall a.bat /M\rcall b.bat /M\r"}},
     .runs = {"A.EXE /M", "B.EXE /M"}},
    {.id = "DosboxReadsOnAfterACtrlZ",
     .files =
         With({{"C/LORD/QUOX.BAT", kQuoxBat},
               {"C/LORD/MAINT.BAT", "@echo off\r\ncall quox.bat /M\r\n\x1aold quox.bat /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ALauncherWithAnExtensionDosDoesNotRun",
     .files = {{"C/LORD/L1.TXT", kProbe}, {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.TXT *\r\nL1.\r\n"}},
     .runs = {"L1.TXT *"}},
    {.id = "AProgramWithAnExtensionDosDoesNotRun",
     .files = {{"C/LORD/M1.OVL", kProbe}, {"C/LORD/MAINT.BAT", "@echo off\r\nm1.ovl /M\r\n"}},
     .runs = {"M1.OVL /M"}},
    {.id = "TheArgumentOnlyInAnEcho",
     .files =
         With({{"C/LORD/L1.BAT", "@echo off\r\necho %1 > nul\r\nc:\\doors\\quox\\zembrel.exe\r\n"},
               {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TheArgumentOnlyOnALineAGotoSkips",
     .files = With({{"C/LORD/L1.BAT",
                     "@echo off\r\ngoto run\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"
                     ":run\r\nc:\\doors\\quox\\zembrel.exe\r\n"},
                    {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TheArgumentOnlyInAnIf",
     .files = With({{"C/LORD/L1.BAT",
                     "@echo off\r\nif \"%1\"==\"/X\" rem\r\n"
                     "c:\\doors\\quox\\zembrel.exe\r\n"},
                    {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TheArgumentAfterAShift",
     .files = With({{"C/LORD/L1.BAT", "@echo off\r\nshift\r\nc:\\doors\\quox\\zembrel.exe %1\r\n"},
                    {"C/LORD/3RDPARTY.DAT", "C:\\LORD\\L1.BAT *\r\nL1.\r\n"}}),
     .runs = {"ZEMBREL.EXE *"}},
    {.id = "TheProgramAfterACdToALongNamedDirectory",
     .files = {{"C/DOORS/ZembrelQuox/ZEMBREL.EXE", kProbe},
               {"C/LORD/MAINT.BAT",
                "@echo off\r\ncd \\doors\\zembrelquox\r\nzembrel.exe /M\r\n"
                "cd \\lord\r\n"}},
     .runs = {"ZEMBREL.EXE /M"}},
    {.id = "ACdToADriveLetterThatIsNoLetter",
     .files = With(
         {{"C/LORD/MAINT.BAT", "@echo off\r\ncd \\:X Y\r\nc:\\doors\\quox\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"}},

    // Where the check cannot tell, it says so.
    {.id = "AVariableTheCheckCannotKnow",
     .files = With({{"C/LORD/MAINT.BAT", "@echo off\r\n%ZDIR%\\zembrel.exe /M\r\n"}}),
     .runs = {"ZEMBREL.EXE /M"},
     .cannot_tell = true},
};

// ---------------------------------------------------------------------------
// Running a row.

bool DosboxIsThere() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The launcher lines of a module list as the check reads it: a line that is
// no comment starts an entry, and the line after it is the entry's text.
std::vector<std::string> EntryLines(const std::string& list) {
  std::vector<std::string> entries;
  bool text_next = false;
  for (const std::string& line : Lines(list)) {
    if (text_next) {
      text_next = false;
    } else if (!line.starts_with(';') && !line.empty()) {
      entries.push_back(line);
      text_next = true;
    }
  }
  return entries;
}

class ModuleSetUp {
 public:
  explicit ModuleSetUp(const Row& row) : row_(row) {
    for (const auto& [path, text] : row.files)
      WriteFileBytes(Root(path), text == kProbe ? ReadFileBytes(QUOX_PROBE_EXE) : text);
    if (row.plant) row.plant(temp_.path());
    for (const std::string& path : ProbePaths(temp_.path())) {
      if (ReadFileBytes(path) == kProbe) WriteFileBytes(path, ReadFileBytes(QUOX_PROBE_EXE));
    }
    WriteFileBytes(Root("C/LORD/LORD.EXE"), ReadFileBytes(QUOX_PROBE_EXE));
    WriteFileBytes(Root("C/SCREEN.COM"), ReadFileBytes(QUOX_SCREEN_COM));
    if (!FileExists(Root("C/LORD/3RDPARTY.DAT")))
      WriteFileBytes(Root("C/LORD/3RDPARTY.DAT"), "; modules\r\n");
    entries_ = EntryLines(ReadFileBytes(Root("C/LORD/3RDPARTY.DAT")));
    maintenance_ = FileExists(Root("C/LORD/MAINT.BAT"));
    WriteFileBytes(Root("dosbox.conf"), Configuration());
  }

  std::string Root(const std::string& path) const { return temp_.Path(path); }
  size_t starts() const { return entries_.size() + (maintenance_ ? 1 : 0); }

  // The configuration DOSBox runs with and the check reads: the drives, the
  // row's lines, then each start from the LORD directory, what the shell
  // said to each kept from the screen.
  std::string Configuration() const {
    std::string conf = "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[autoexec]\n";
    conf += "mount c \"" + temp_.Path("C") + "\"\n";
    if (FileExists(temp_.Path("D"))) conf += "mount d \"" + temp_.Path("D") + "\"\n";
    for (const std::string& line : row_.autoexec) conf += line + "\n";
    conf += "@echo off\nc:\nc:\\screen 50\n";
    std::vector<std::string> commands;
    if (maintenance_) commands.push_back("call maint.bat");
    for (const std::string& entry : entries_) commands.push_back("call " + entry);
    for (size_t i = 0; i < commands.size(); ++i) {
      if (FileExists(temp_.Path("D"))) conf += "d:\ncd \\\n";
      conf += "c:\ncd \\lord\necho START >> c:\\run.log\nc:\\screen C\n" + commands[i] +
              "\nc:\\screen c:\\said" + std::to_string(i) + ".txt\n";
    }
    return conf + "exit\n";
  }

  // Runs it in DOSBox; false when it did not end.
  bool RunInDosbox() const {
    const std::string home = temp_.Path("home");
    MakeDirs(home);
    const std::string command = "HOME='" + home +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox "
                                "-noconsole -conf '" +
                                Root("dosbox.conf") + "' >'" + home + "/log' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // What the probes recorded, per start: "ZEMBREL.EXE /M" (the name, then
  // the first word of the argument).
  std::vector<std::vector<std::string>> Runs() const {
    std::vector<std::vector<std::string>> runs;
    for (const std::string& line : Lines(ReadFileBytes(Root("C/RUN.LOG")).substr(0, 1 << 16))) {
      if (line == "START") {
        runs.emplace_back();
        continue;
      }
      const size_t in = line.find(" IN "), arg = line.find(" ARG[");
      if (!line.starts_with("RAN ") || in == std::string::npos || arg == std::string::npos ||
          runs.empty())
        continue;
      std::string program = line.substr(4, in - 4);
      program = program.substr(program.find_last_of('\\') + 1);
      for (char& c : program) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string tail = line.substr(arg + 5, line.size() - arg - 6);
      tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
      runs.back().push_back(program + " " + tail.substr(0, tail.find(' ')));
    }
    return runs;
  }

  // What the shell said on the screen during each start.
  std::vector<std::string> Said() const {
    std::vector<std::string> said;
    for (size_t i = 0; i < starts(); ++i) {
      const std::string file = Root("C/SAID" + std::to_string(i) + ".TXT");
      for (const std::string& line : Lines(ReadFileBytes(file).substr(0, 1 << 16))) {
        if (!line.empty()) said.push_back(line);
      }
    }
    return said;
  }

 private:
  static std::vector<std::string> ProbePaths(const std::string& dir) {
    std::vector<std::string> paths;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return paths;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name, path = dir + "/" + name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        for (const std::string& inner : ProbePaths(path)) paths.push_back(inner);
      } else if (st.st_size < 16) {
        paths.push_back(path);
      }
    }
    ::closedir(listing);
    return paths;
  }

  const Row& row_;
  ScopedTempDir temp_;
  std::vector<std::string> entries_;
  bool maintenance_ = false;
};

// What the check says of the set-up: its findings (the Zembrel's own status
// left out: it is no fact about DOS) and its notes, as lines.
struct Checked {
  std::vector<std::string> findings, notes;
};

// The program checked: the one built, or QUOX_CHECKED_BINARY (an older
// build, to see how it fares against the same rows).
std::string CheckedBinary() {
  const char* other = std::getenv("QUOX_CHECKED_BINARY");
  return other != nullptr && *other != '\0' ? other : QuoxcfgPath();
}

Checked Check(const ModuleSetUp& setup) {
  CliCall call;
  call.argv = {CheckedBinary(), "-q",
               "--dosbox-conf", setup.Root("dosbox.conf"),
               "--module-dir",  setup.Root("C/LORD"),
               "status",        "--all",
               "--json",        "--lord-dir",
               "C:\\LORD\\"};
  const CliRun run = RunCli(call);
  std::string error;
  const std::optional<JsonValue> document = ParseJson(run.out, &error);
  EXPECT_TRUE(document) << error << "\n" << Describe(run);
  Checked checked;
  if (!document) return checked;
  static const std::set<std::string> kOwn = {"not-installed", "part-missing", "left-behind"};
  for (const JsonValue& finding : (*document)["findings"].array) {
    if (kOwn.count(finding["kind"].string) != 0) continue;
    checked.findings.push_back(finding["kind"].string + ": " + finding["dos_name"].string + ": " +
                               finding["message"].string);
  }
  for (const JsonValue& note : (*document)["notes"].array)
    checked.notes.push_back(note["message"].string);
  return checked;
}

// The name a message of the shell is about: "Illegal command: tavern.bat."
// is about tavern.bat. "" for a message about no name.
std::string SubjectOf(const std::string& said) {
  static const char* const kAbout[][2] = {{"Illegal command: ", "."},
                                          {"Unable to change to: ", "."},
                                          {"GOTO: Label ", " not found."},
                                          {"Drive ", " does not exist!"}};
  for (const auto& about : kAbout) {
    if (!said.starts_with(about[0]) || !said.ends_with(about[1])) continue;
    return said.substr(std::strlen(about[0]),
                       said.size() - std::strlen(about[0]) - std::strlen(about[1]));
  }
  return "";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text.empty() ? " none" : text;
}

class StatusAgainstDosboxTest : public testing::TestWithParam<Row> {};

TEST_P(StatusAgainstDosboxTest, FindingsAreWhereDosboxFails) {
  if (std::string(QUOX_PROBE_EXE).empty()) GTEST_SKIP() << "nasm is not installed";
  if (!DosboxIsThere())
    GTEST_SKIP() << "dosbox is not installed: the set-up check is not held against DOS";
  const Row& row = GetParam();
  const ModuleSetUp setup(row);
  const Checked checked = Check(setup);
  ASSERT_TRUE(setup.RunInDosbox()) << "DOSBox did not end";

  std::vector<std::string> runs;
  for (const auto& start : setup.Runs()) runs.insert(runs.end(), start.begin(), start.end());
  std::vector<std::string> unmet;
  for (const std::string& meant : row.runs) {
    const bool any_argument = meant.find(' ') == std::string::npos;
    bool ran = false;
    for (const std::string& run : runs)
      ran = ran || run == meant || (any_argument && run.starts_with(meant + " "));
    if (!ran) unmet.push_back(meant);
  }
  const std::vector<std::string> said = setup.Said();
  const bool dosbox_failed = !said.empty() || !unmet.empty();
  const std::string facts =
      "\nDOSBox said:" + Listed(said) + "\nmeant to run but did not:" + Listed(unmet) +
      "\nprobes ran:" + Listed(runs) + "\nthe check found:" + Listed(checked.findings) +
      "\nthe check noted:" + Listed(checked.notes);
  if (row.cannot_tell) {
    EXPECT_TRUE(checked.findings.empty() && !checked.notes.empty()) << facts;
    return;
  }
  if (!dosbox_failed)
    EXPECT_TRUE(checked.findings.empty()) << "a finding where DOSBox ran everything" << facts;
  else
    EXPECT_FALSE(checked.findings.empty()) << "DOSBox failed, and no finding says so" << facts;
  for (const std::string& message : said) {
    const std::string subject = Upper(SubjectOf(message));
    bool named = false;
    for (const std::string& finding : checked.findings)
      named = named || Upper(finding).find(subject) != std::string::npos;
    EXPECT_TRUE(named) << "no finding names what DOSBox said: " << message << facts;
  }
}

// The names the check gives a directory's host names, held against the
// names DOSBox's DIR shows for them (each file known by its size): long
// names, case twins, host names that are made-up names already, more than
// nine of one prefix, dots and blanks.
TEST(DosboxNamesAgainstDosboxTest, EveryHostNameAsDirShowsIt) {
  if (!DosboxIsThere()) GTEST_SKIP() << "dosbox is not installed";
  ScopedTempDir temp;
  std::vector<std::string> made = {"ZembrelQuox", "Zembrel x",    "zembre~1", "ZEMBRE~2.BAT",
                                   "case.exe",    "CASE.EXE",     "Case.Exe", "toolong.html",
                                   ".hidden",     "a b.bat",      "name.",    "UPPERLONGNAME.TXT",
                                   "x.y.exe",     "abcdefgh.abcd"};
  for (int i = 0; i < 14; ++i) made.push_back("Zembrellong" + std::to_string(i));
  for (size_t i = 0; i < made.size(); ++i)
    WriteFileBytes(temp.Path("C/D/" + made[i]), std::string(i + 1, 'x'));
  std::vector<std::string> host;  // as the host lists them
  DIR* dir = ::opendir(temp.Path("C/D").c_str());
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' || std::string(entry->d_name) == ".hidden")
      host.push_back(entry->d_name);
  }
  ::closedir(dir);
  const std::vector<std::string> ours = setupcheck::DosboxNamesOf(host);
  WriteFileBytes(temp.Path("dosbox.conf"), "[mixer]\nnosound=true\n[autoexec]\nmount c \"" +
                                               temp.Path("C") +
                                               "\"\ndir c:\\d > c:\\dir.txt\nexit\n");
  MakeDirs(temp.Path("home"));
  ASSERT_EQ(
      std::system(("HOME='" + temp.Path("home") +
                   "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -noconsole "
                   "-conf '" +
                   temp.Path("dosbox.conf") + "' >/dev/null 2>&1")
                      .c_str()),
      0);
  // DIR's columns: the name (up to its last dot) in 9, the extension in 3,
  // then the size.
  std::map<size_t, std::string> shown;  // by size
  for (const std::string& line : Lines(ReadFileBytes(temp.Path("C/DIR.TXT")))) {
    if (line.size() < 13 || line.starts_with(" ") || line.find("<DIR>") != std::string::npos)
      continue;
    auto trimmed = [](std::string text) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    const std::string name = trimmed(line.substr(0, 9)), extension = trimmed(line.substr(9, 3));
    shown[std::strtoul(line.c_str() + 12, nullptr, 10)] =
        extension.empty() ? name : name + "." + extension;
  }
  for (size_t i = 0; i < host.size(); ++i) {
    SCOPED_TRACE(host[i]);
    const size_t size = std::find(made.begin(), made.end(), host[i]) - made.begin() + 1;
    EXPECT_EQ(ours[i], shown[size]);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusAgainstDosboxTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace e2e
