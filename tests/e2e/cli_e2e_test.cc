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

#include "cli_run.h"
#include "install_tree.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::FileExists;
using testing_support::NamesIn;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// `text` with each key replaced by its value.
std::string Filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

// A host path without the slash a directory name ends in.
std::string NoSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The directory holding the tree's drive C:.
std::string RootOf(const InstallTree& tree) {
  return NoSlash(tree.Drive("")).substr(0, NoSlash(tree.Drive("")).size() - 2);
}

// ---------------------------------------------------------------------------
// Trees on disk.

const char* const kModuleFiles[] = {"ZEMBREL.EXE",  "ZEMBREL.DOC",  "FILE_ID.DIZ", "ZEMBREL1.DAT",
                                    "ZEMBREL2.DAT", "ZEMBREL3.DAT", "QUOX.DAT"};
const std::string kSettings = "C:\\LORD\\\r\n";

// A LORD directory before the module: another module listed, a maintenance
// batch, news and an 18-line bar conversation.
void WriteSample(const InstallTree& tree) {
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
}

// The same after an install with the default directory, the module's own
// files beside the program.
void WriteInstalled(const InstallTree& tree) {
  WriteSample(tree);
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules + kEntryLines);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), kSettings);
  for (const char* name : kModuleFiles) WriteFileBytes(tree.ModuleDir(name), name);
}

void Remove(const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0) << path; }

std::string Escaped(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// Everything under a directory: each entry's type, mode and bytes (the
// target of a link), by its path below the directory.
struct Node {
  char kind;  // 'd', 'f', 'l' or '?'
  mode_t mode;
  std::string bytes;
  bool operator==(const Node&) const = default;
};
using Snapshot = std::map<std::string, Node>;

Snapshot SnapshotOf(const std::string& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    const std::string path = entry.path().string();
    Node node{'?', 0, ""};
    if (::lstat(path.c_str(), &st) == 0) {
      node.mode = st.st_mode & 07777;
      if (S_ISDIR(st.st_mode)) {
        node.kind = 'd';
      } else if (S_ISLNK(st.st_mode)) {
        node.kind = 'l';
        node.bytes = fs::read_symlink(entry.path()).string();
      } else if (S_ISREG(st.st_mode)) {
        node.kind = 'f';
        node.bytes = ReadFileBytes(path);
      }
    }
    snapshot[fs::relative(entry.path(), root).string()] = node;
  }
  return snapshot;
}

// A snapshot as text, for comparisons that show what differs: large files
// (the program) by their size and a hash of their bytes.
std::string Listing(const Snapshot& snapshot) {
  std::string text;
  for (const auto& [path, node] : snapshot) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node.mode));
    text += path + " " + node.kind + " " + mode + " ";
    if (node.bytes.size() <= 65536) {
      text += Escaped(node.bytes);
    } else {
      text += std::to_string(node.bytes.size()) + " bytes, hash " +
              std::to_string(std::hash<std::string>()(node.bytes));
    }
    text += "\n";
  }
  return text;
}

std::string ListingOf(const std::string& root) { return Listing(SnapshotOf(root)); }

// What another instance holds while it works in a directory.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// ---------------------------------------------------------------------------
// The menu driven by keys in a pseudo-terminal.

const std::string kEnterKey = "\r";
const std::string kEscKey = "\x1b";
const std::string kCtrlC = "\x03";

struct Step {
  std::string text;  // waited for on the screen (or, with gone, waited away)
  std::string keys;  // sent then, as the terminal sends them
  bool gone = false;
};

// Runs the steps; false (having said where) when a screen never came.
bool Interact(const PtyOptions& options, const std::vector<Step>& steps) {
  PtySession session(options);
  for (const Step& step : steps) {
    bool came = step.gone ? session.WaitUntil([&] { return !session.ScreenContains(step.text); })
                          : session.WaitForText(step.text);
    if (!came) {
      ADD_FAILURE() << (step.gone ? "still on the screen: \"" : "never on the screen: \"")
                    << step.text << "\"\n"
                    << session.ScreenText();
      return false;
    }
    session.SendRaw(step.keys);
  }
  if (session.WaitExit() < 0) {
    ADD_FAILURE() << "the program did not end:\n" << session.ScreenText();
    return false;
  }
  return true;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Step> kPickInstall = {{"Current Directory is", "i"},
                                        {"Directory : C:\\LORD\\", kEnterKey}};
const std::vector<Step> kPickUninstall = {{"Current Directory is", "u"}};

// Past the pause that ends a refusal, back to the menu, and out.
std::vector<Step> BackToTheMenu(const std::string& refusal) {
  return {{"<MORE>", " "}, {refusal, "", true}, {"Current Directory is", kEscKey}};
}

std::vector<Step> InstallAnswering(const std::string& announce) {
  return kPickInstall + std::vector<Step>{{"Choice [Y] :", announce}, {"<MORE>", " "}};
}

// ---------------------------------------------------------------------------
// What the subcommands print.

std::string InstallTranscript(char answer) {
  return std::string(
             "\n"
             "  Please specify which directory LORD.EXE is in.\n"
             "  Directory : C:\\LORD\\\n"
             "  Looking for C:\\LORD\\LORD.EXE\n"
             "\n"
             "   That Path is......VERIFIED!\n"
             "\n"
             "  Examining 3RDPARTY.DAT file...\n"
             "\n"
             // "Done!" is written after "Everything looks good!", on the row above.
             "  Done!\n"
             "  Everything looks good!\n"
             "\n"
             "  May I announce that it is here in the Daily Happenings and such?\n"
             "  Choice [Y] : ") +
         answer +
         "\n"
         "\n"
         "  Successfully installed The Zembrel. (Yes, it's that easy!)\n"
         "\n"
         "  To try it out locally, play LORD, probably like this:\n"
         "  START.BAT 1 /L  <- From the LORD directory of course!\n";
}

const std::string kAlreadyInstalledTranscript =
    "\n"
    "  Please specify which directory LORD.EXE is in.\n"
    "  Directory : C:\\LORD\\\n"
    "  Looking for C:\\LORD\\LORD.EXE\n"
    "\n"
    "   That Path is......VERIFIED!\n"
    "\n"
    "  Examining 3RDPARTY.DAT file...\n"
    "\n"
    "\n"
    "  WOAH BABY!\n"
    "\n"
    "  The Zembrel appears to already be installed.  Please uninstall\n"
    "  before using this option.\n";

const std::string kLordNotFoundTranscript =
    "\n"
    "  Please specify which directory LORD.EXE is in.\n"
    "  Directory : C:\\LORD\\\n"
    "  Looking for C:\\LORD\\LORD.EXE\n"
    "\n"
    "   That Path is...... BAD!\n"
    "  Er, sorry.  LORD.EXE isn't in there.  Try again please.\n"
    "  On this machine that is\n"
    "    {C}/LORD/LORD.EXE\n"
    "\n"
    "  Please specify which directory LORD.EXE is in.\n"
    "  Directory : C:\\LORD\\\n";

const std::string kNoModuleProgramTranscript =
    "\n"
    "  NO ZEMBREL HERE!\n"
    "\n"
    "  The module's own program Zembrel.EXE is not in C:\\DOORS\\\n"
    "  On this machine that is\n"
    "    {C}/DOORS/Zembrel.EXE\n"
    "  QUOX.BAT would start it there, so LORD could never run The Zembrel.\n"
    "  Start quoxcfg in the module's directory, or name that directory with\n"
    "  --module-dir DIR.  Nothing was changed.\n";

// What each end other than done says on standard error.
const std::string kNoLordExe =
    "quoxcfg: LORD.EXE not found: looked for C:\\LORD\\LORD.EXE ({C}/LORD/LORD.EXE)\n";
const std::string kNoModuleList =
    "quoxcfg: 3RDPARTY.DAT not found: looked for C:\\LORD\\3RDPARTY.DAT ({C}/LORD/3RDPARTY.DAT); "
    "LORD makes it when the first player plays\n";
std::string BusyIn(const std::string& dos, const std::string& host) {
  return "quoxcfg: busy: another quoxcfg is working in " + dos + " (" + host +
         "); nothing was changed, try again when it is done\n";
}

// The status of a tree where the module is wholly in place.
std::string InstalledStatus(const std::string& lord_dos, const std::string& lord_host,
                            const std::string& module_dos, const std::string& module_host) {
  return "LORD directory      " + lord_dos + " (" + NoSlash(lord_host) + ")\n" +
         "Module directory    " + module_dos + " (" + NoSlash(module_host) + ")\n" +
         "LORD.EXE            present\n"
         "3RDPARTY.DAT        present\n"
         "3RDPARTY.DAT entry  present\n"
         "QUOX.BAT            present\n"
         "MAINT.BAT call      present\n"
         "QUOXCFG.CFG         present\n"
         "The Zembrel is installed.\n";
}

std::string InstalledStatusOn(const std::string& drive_host) {
  return InstalledStatus("C:\\LORD\\", drive_host + "/LORD", "C:\\DOORS\\QUOX\\",
                         drive_host + "/DOORS/QUOX");
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Every outcome of the subcommands: exit code, standard output and error,
// and the tree left behind, which must be the one the menu leaves with the
// same answers (or, for the status, the tree as it was).

// In `args`, `out`, `lines`, `err` and `env`, {C} stands for the host
// directory of the tree's drive C:.
struct OutcomeCase {
  const char* id;
  std::function<void(const InstallTree&)> setup;
  std::vector<std::string> args;
  int exit_code;
  std::string out;                 // the whole standard output, or "" to check only `lines`
  std::vector<std::string> lines;  // whole lines standard output must hold
  std::string err;                 // the whole standard error
  std::vector<Step> menu;          // the same answers given to the menu; none for the status
  std::function<void(const InstallTree&)> check = nullptr;  // on the tree the subcommand left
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

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.id; }

class CliOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

std::map<std::string, std::string> ValuesOf(const InstallTree& tree) {
  return {{"{C}", NoSlash(tree.Drive(""))}};
}

CliCall ScriptedCall(const OutcomeCase& c, const InstallTree& tree) {
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Filled(arg, ValuesOf(tree)));
  CliCall call = InTree(tree, args);
  if (c.on_path) call.argv[0] = QuoxcfgPath();
  for (const auto& [name, value] : c.env) call.env[name] = Filled(value, ValuesOf(tree));
  return call;
}

PtyOptions TypedOptions(const OutcomeCase& c, const InstallTree& tree) {
  PtyOptions options = tree.Options();
  if (c.on_path) options.argv = {QuoxcfgPath()};
  for (const auto& [name, value] : c.env) options.env[name] = Filled(value, ValuesOf(tree));
  return options;
}

TEST_P(CliOutcomeTest, ExitCodeOutputAndFilesAreThoseOfTheMenu) {
  const OutcomeCase& c = GetParam();
  InstallTree scripted(c.module_dir);
  InstallTree typed(c.module_dir);
  for (const InstallTree* tree : {&scripted, &typed}) c.setup(*tree);
  const std::string before = ListingOf(scripted.Drive(""));
  ASSERT_EQ(before, ListingOf(typed.Drive("")));

  CliRun run;
  {
    std::optional<HeldDirectory> other;
    if (c.busy) {
      ASSERT_TRUE(other.emplace(c.busy(scripted)).held());
    }
    run = RunCli(ScriptedCall(c, scripted));
  }
  const auto values = ValuesOf(scripted);
  EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
  if (!c.out.empty()) {
    EXPECT_EQ(run.out, Filled(c.out, values));
  }
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(HasLine(run.out, Filled(line, values)))
        << "no line \"" << Filled(line, values) << "\" in:\n"
        << run.out;
  }
  EXPECT_EQ(run.err, Filled(c.err, values));
  if (c.check) c.check(scripted);
  if (c.unchanged || c.menu.empty()) {
    EXPECT_EQ(ListingOf(scripted.Drive("")), before) << "the subcommand changed the tree";
  }
  if (c.menu.empty()) return;
  {
    std::optional<HeldDirectory> other;
    if (c.busy) {
      ASSERT_TRUE(other.emplace(c.busy(typed)).held());
    }
    ASSERT_TRUE(Interact(TypedOptions(c, typed), c.menu));
  }
  EXPECT_EQ(ListingOf(scripted.Drive("")), ListingOf(typed.Drive("")))
      << "the subcommand left another tree than the menu";
}

void ExpectInstalledFiles(const InstallTree& tree, bool announced) {
  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), kSettings);
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("LOGNOW.TXT")),
            announced ? "Today's news\r\n" + kNewsItem : "Today's news\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")),
            announced ? BarLines(3, 18) + kBarMessage : BarLines(1, 18));
  EXPECT_EQ(NamesIn(tree.Lord("")),
            (std::vector<std::string>{"3RDPARTY.DAT", "Bar.txt", "LOGNOW.TXT", "LORD.EXE",
                                      "MAINT.BAT", "QUOX.BAT"}));
}

const auto kSample = [](const InstallTree& tree) { WriteSample(tree); };
std::string LordDirectoryOf(const InstallTree& tree) { return tree.Lord(""); }
std::string ModuleDirectoryOf(const InstallTree& tree) { return tree.ModuleDir(""); }
const auto kInstalled = [](const InstallTree& tree) { WriteInstalled(tree); };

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
    {.id = "InstallAlreadyInstalled",
     .setup = kInstalled,
     .args = {"install"},
     .exit_code = 10,
     .out = kAlreadyInstalledTranscript,
     .err = "quoxcfg: already installed: C:\\LORD\\3RDPARTY.DAT ({C}/LORD/3RDPARTY.DAT) lists The "
            "Zembrel; uninstall it first\n",
     .menu = kPickInstall + BackToTheMenu("WOAH BABY!"),
     .check =
         [](const InstallTree& t) {
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
           EXPECT_EQ(ReadFileBytes(t.Lord("LOGNOW.TXT")), "Today's news\r\n");
         }},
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
           EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOtherModules);
           EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
         }},
    {.id = "InstallWithoutLordExe",
     .setup =
         [](const InstallTree& t) {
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
           EXPECT_EQ(ReadFileBytes(t.ModuleDir("QUOXCFG.CFG")), kSettings);
           EXPECT_FALSE(FileExists(t.Lord("QUOX.BAT")));
         }},
    {.id = "UninstallWithoutModuleList",
     .setup =
         [](const InstallTree& t) {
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
           EXPECT_EQ(NamesIn(t.Lord("")),
                     (std::vector<std::string>{"3RDPARTY.DAT", "Bar.txt", "LOGNOW.TXT", "LORD.EXE",
                                               "MAINT.BAT"}));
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
                           return std::string(info.param.id);
                         });

// With no directory remembered (QUOXCFG.CFG's first line empty) the install
// ends with "no directory given"; the status must not report on whatever
// directory the process happens to run in.
TEST(CliE2eTest, StatusWithAnEmptyRememberedDirectoryDoesNotLookInTheWorkingDirectory) {
  InstallTree tree;
  WriteInstalled(tree);
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), "\r\n");
  // The working directory, outside drive C:, holds a LORD tree of its own.
  const std::string elsewhere = RootOf(tree);
  WriteFileBytes(elsewhere + "/LORD.EXE", "MZ");
  WriteFileBytes(elsewhere + "/3RDPARTY.DAT", kOtherModules);
  CliCall call = InTree(tree, {"status"});
  call.cwd = elsewhere;
  CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 16)
      << "status with an empty remembered LORD directory reported on the working directory "
      << elsewhere << " (which lies on no DOS drive) instead of ending with exit code 16 "
      << "(\"the directory given or kept is empty\"), as the install does:\n"
      << Describe(run);
  EXPECT_EQ(run.out.find("(" + elsewhere + ")"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// A dry run changes nothing, prints as diffs exactly what the real run then
// does, and ends with the real run's exit code.

// `diff -u` of every file that differs between two snapshots of drive C:,
// headed by DOS names, in the order of the DOS names.
std::string ExpectedDiffs(const Snapshot& before, const Snapshot& after) {
  std::map<std::string, std::pair<const Node*, const Node*>> files;  // by DOS name
  auto dos_name = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:\\" + path;
  };
  for (const auto& [path, node] : before) {
    if (node.kind == 'f') files[dos_name(path)].first = &node;
  }
  for (const auto& [path, node] : after) {
    if (node.kind == 'f') files[dos_name(path)].second = &node;
  }
  ScopedTempDir scratch;
  std::string diffs;
  for (const auto& [name, pair] : files) {
    const auto& [old_node, new_node] = pair;
    if (old_node != nullptr && new_node != nullptr && old_node->bytes == new_node->bytes) continue;
    std::string old_path = "/dev/null", new_path = "/dev/null";
    if (old_node != nullptr) WriteFileBytes(old_path = scratch.Path("old"), old_node->bytes);
    if (new_node != nullptr) WriteFileBytes(new_path = scratch.Path("new"), new_node->bytes);
    CliRun diff = RunCli({.argv = {"diff", "-u", "--label", old_node ? name : "/dev/null",
                                   "--label", new_node ? name : "/dev/null", old_path, new_path}});
    EXPECT_EQ(diff.exit_code, 1) << Describe(diff);
    diffs += diff.out;
  }
  return diffs;
}

struct DryRunCase {
  const char* id;
  std::function<void(const InstallTree&)> setup;
  std::vector<std::string> args;  // of the real run
  int exit_code;
  // "../LORD" puts the program into the LORD directory.
  std::string module_dir = "QUOX";
};

void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.id; }

class CliDryRunTest : public testing::TestWithParam<DryRunCase> {};

TEST_P(CliDryRunTest, ChangesNothingAndPrintsWhatTheRealRunDoes) {
  const DryRunCase& c = GetParam();
  InstallTree tree(c.module_dir);
  c.setup(tree);
  const Snapshot before = SnapshotOf(tree.Drive(""));
  ScopedTempDir tmp;  // the dry run's scratch space
  CliCall dry = InTree(tree, c.args);
  dry.argv.push_back("--dry-run");
  dry.env["TMPDIR"] = tmp.path();
  const CliRun dry_run = RunCli(dry);
  EXPECT_EQ(Listing(SnapshotOf(tree.Drive(""))), Listing(before)) << "the dry run changed the tree";
  EXPECT_TRUE(NamesIn(tmp.path()).empty()) << "the dry run left its scratch directory";

  const CliRun real = RunCli(InTree(tree, c.args));
  EXPECT_EQ(real.exit_code, c.exit_code) << Describe(real);
  EXPECT_EQ(dry_run.exit_code, real.exit_code)
      << "the dry run ends otherwise than the real run after it:\n"
      << Describe(dry_run);
  EXPECT_EQ(dry_run.out, ExpectedDiffs(before, SnapshotOf(tree.Drive(""))))
      << "the dry run's diffs are not what the real run changed";
  // The command's lines go to standard error, and the note after them too;
  // the last line says that this was a dry run.
  EXPECT_EQ(dry_run.err, real.out + real.err + "quoxcfg: this was a dry run: nothing was changed\n")
      << "the dry run's standard error is not the real run's lines and note (after a run-time "
         "error stop the note must name the host's file, not the dry run's scratch copy of it)";
}

const DryRunCase kDryRunCases[] = {
    {"InstallAnnouncing", kSample, {"install"}, 0},
    {"InstallNotAnnouncing", kSample, {"install", "--no-announce"}, 0},
    {"InstallOverAnOldLauncher",
     [](const InstallTree& t) {
       WriteSample(t);
       WriteFileBytes(t.Lord("QUOX.BAT"), "@ECHO OFF\r\nREM an older launcher\r\n");
       WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), kSettings);
       ::chmod(t.Lord("MAINT.BAT").c_str(), 0640);
     },
     {"install", "--announce"},
     0},
    {"InstallAlreadyInstalled", kInstalled, {"install"}, 10},
    {"Uninstall", kInstalled, {"uninstall"}, 0},
    {"UninstallDeleteFiles", kInstalled, {"uninstall", "--delete-files"}, 0},
    {"UninstallNotInstalled", kSample, {"uninstall"}, 11},
    {"InstallWithTheProgramInTheLordDirectory", kSample, {"install"}, 0, "../LORD"},
    {"InstallWithTheProgramInTheLordDirectoryNamedWithoutDrive",
     kSample,
     {"install", "--lord-dir", "\\lord\\"},
     0,
     "../LORD"},
    {"UninstallReadOnlyModuleList",
     [](const InstallTree& t) {
       WriteInstalled(t);
       ::chmod(t.Lord("3RDPARTY.DAT").c_str(), 0444);
     },
     {"uninstall"},
     5},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliDryRunTest, testing::ValuesIn(kDryRunCases),
                         [](const testing::TestParamInfo<DryRunCase>& info) {
                           return std::string(info.param.id);
                         });

// ---------------------------------------------------------------------------
// The drive map from a DOSBox configuration file.

struct ConfCase {
  const char* id;
  std::string conf;             // {C}: drive C:'s host directory, {ROOT}: the directory holding it
  bool blank_in_drive = false;  // drive C:'s host directory is "<root>/dos c"
  std::map<std::string, std::string> env = {};  // {C} and {ROOT} as above
  std::string note = "";                        // the whole standard error; {CONF}: the file
  enum { kOption, kOptionAfter, kOptionEquals, kEnvironment, kRelativeOption } how = kOption;
};

void PrintTo(const ConfCase& c, std::ostream* os) { *os << c.id; }

// Moves drive C: to "<root>/dos c", leaving a link at the old name so that
// the tree's own paths still reach its files.
void PutABlankInTheDrivePath(const InstallTree& tree) {
  const std::string root = RootOf(tree);
  ASSERT_EQ(::rename((root + "/C").c_str(), (root + "/dos c").c_str()), 0);
  ASSERT_EQ(::symlink("dos c", (root + "/C").c_str()), 0);
}

class CliDosboxConfTest : public testing::TestWithParam<ConfCase> {};

TEST_P(CliDosboxConfTest, StatusUsesTheDriveTheConfigurationMounts) {
  const ConfCase& c = GetParam();
  InstallTree tree;
  WriteInstalled(tree);
  const std::string root = RootOf(tree);
  if (c.blank_in_drive) {
    ASSERT_NO_FATAL_FAILURE(PutABlankInTheDrivePath(tree));
  }
  const std::string drive = root + (c.blank_in_drive ? "/dos c" : "/C");
  const std::string conf_path = root + "/conf/dosbox.conf";
  const std::map<std::string, std::string> values = {{"{C}", drive}, {"{ROOT}", root}};
  testing_support::MakeDirs(root + "/conf");
  WriteFileBytes(conf_path, Filled(c.conf, values));

  CliCall call;
  call.argv = {tree.ModuleDir("quoxcfg")};
  call.cwd = "/";  // relative mount paths are the configuration's, not the working directory's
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
    {"RelativeToTheConfigurationFile", "[autoexec]\nmount c ../C\n"},
    {"RelativeConfigurationPath",
     "[autoexec]\nmount c ../C\n",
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
    {"LaterLineWins", "[autoexec]\nmount c /nonexistent/first\nmount c {C}\n"},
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

// A configuration that leaves C: unmapped leaves the program's directory on
// no drive: the program says why for each line, then stops.
TEST(CliE2eTest, AConfigurationThatLeavesCUnmappedStopsTheProgram) {
  InstallTree tree;
  WriteInstalled(tree);
  const std::string before = ListingOf(tree.Drive(""));
  const std::string conf = RootOf(tree) + "/dosbox.conf";
  const std::string no_drive = "quoxcfg: the program's directory " + tree.ModuleDir("") +
                               " is on no DOS drive; map its drive with "
                               "QUOXCFG_DRIVE_<letter>=<host directory> or --dosbox-conf FILE, "
                               "or name the module directory with --module-dir DIR "
                               "(QUOXCFG_MODULE_DIR)\n";
  struct Case {
    const char* what;
    std::string text;
    std::string notes;
  };
  const Case cases[] = {
      {"home unknown", "[autoexec]\nmount c ~/C\n",
       "quoxcfg: " + conf + ":2: drive C: is mounted from under ~, but HOME is not set\n"},
      {"unmounted again", "[autoexec]\nmount c " + tree.Drive("") + "\nmount -u c\n", ""},
      {"an image later", "[autoexec]\nmount c " + tree.Drive("") + "\nimgmount c hd.img\n",
       "quoxcfg: " + conf +
           ":3: drive C: is a disk image (imgmount); its files cannot be edited "
           "from here\n"},
      {"outside autoexec", "[dosbox]\nmount c " + tree.Drive("") + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(conf, c.text);
    CliCall call = InTree(tree, {"--dosbox-conf", conf, "install"});
    call.env.erase("QUOXCFG_DRIVE_C");
    call.unset = {"HOME"};
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.notes + no_drive);
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

// Under cron every line on standard error is mailed: -q leaves the notes
// out, and an error still says what it is.
TEST(CliE2eTest, QuietLeavesTheNotesOutButNotTheErrors) {
  InstallTree tree;
  WriteInstalled(tree);
  const std::string conf = RootOf(tree) + "/dosbox.conf";
  WriteFileBytes(conf, "[autoexec]\nmount c " + tree.Drive("") + "\nimgmount d cd.iso -t iso\n");
  const std::string note = "quoxcfg: " + conf +
                           ":3: drive D: is a disk image (imgmount); its files cannot be edited "
                           "from here\n";
  const std::string no_lord_exe = "quoxcfg: LORD.EXE not found: looked for C:\\NOPE\\LORD.EXE (" +
                                  tree.Drive("NOPE/LORD.EXE") + "), but there is no directory " +
                                  tree.Drive("NOPE") + "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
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
    call.env.erase("QUOXCFG_DRIVE_C");
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

TEST(CliE2eTest, AnInstallThroughAConfigurationWritesWhatTheVariableMapGives) {
  InstallTree through_conf, through_variable;
  for (const InstallTree* tree : {&through_conf, &through_variable}) WriteSample(*tree);
  ASSERT_NO_FATAL_FAILURE(PutABlankInTheDrivePath(through_conf));
  const std::string root = RootOf(through_conf);
  WriteFileBytes(root + "/dosbox.conf", "[sdl]\nfullscreen=false\n[autoexec]\nmount c \"" + root +
                                            "/dos c\"\nc:\ncd lord\n");
  CliCall call;
  call.argv = {through_conf.ModuleDir("quoxcfg"), "--dosbox-conf", root + "/dosbox.conf",
               "install"};
  call.cwd = "/";
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.out, InstallTranscript('Y'));
  EXPECT_EQ(run.err, "");
  ExpectInstalledFiles(through_conf, true);

  ASSERT_EQ(RunCli(InTree(through_variable, {"install"})).exit_code, 0);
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
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = RootOf(tree) + "/huge.conf";
  WriteFileBytes(huge, "[autoexec]\nmount c " + std::string(2 << 20, 'x') + "\n");
  struct Row {
    std::string conf;
    std::string why;
  };
  const Row rows[] = {
      {missing, "No such file or directory"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {huge, "larger than 1 MiB, which no DOSBox configuration is"},
  };
  for (const Row& row : rows) {
    for (bool by_env : {false, true}) {
      SCOPED_TRACE(row.conf + (by_env ? " by QUOXCFG_DOSBOX_CONF" : " by --dosbox-conf"));
      CliCall call = InTree(tree, {"install"});
      call.env.erase("QUOXCFG_DRIVE_C");
      if (by_env) {
        call.env["QUOXCFG_DOSBOX_CONF"] = row.conf;
      } else {
        call.argv.insert(call.argv.begin() + 1, {"--dosbox-conf", row.conf});
      }
      const CliRun run = RunCli(call);
      EXPECT_EQ(run.exit_code, 1);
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
  const std::string odd = "LO\x1B[2JRD";  // "LO", ESC, "[2J", "RD"
  const std::string shown = "LO\u2190[2JRD";
  testing_support::MakeDirs(tree.Drive(odd));
  WriteFileBytes(tree.Drive(odd + "/LORD.EXE"), "MZ");
  WriteFileBytes(tree.Drive(odd + "/3RDPARTY.DAT"), kOtherModules + kEntryLines);
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), "C:\\" + odd + "\\\r\n");
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    std::string in_err, in_out;
  };
  const Row rows[] = {
      // A directory that cannot stand in the launcher's lines.
      {{"install"},
       3,
       "quoxcfg: cannot use C:\\" + shown + "\\: it holds",
       "Looking for C:\\" + shown},
      {{"uninstall", "--dry-run"},
       0,
       "",
       "--- C:\\" + shown + "\\3RDPARTY.DAT\n+++ C:\\" + shown + "\\3RDPARTY.DAT\n"},
      {{"status"},
       17,
       "partly installed in C:\\" + shown + "\\ (",
       "LORD directory      C:\\" + shown + "\\ (" + tree.Drive(shown) + ")\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const CliRun run = RunCli(InTree(tree, row.args));
    EXPECT_EQ(run.exit_code, row.exit_code) << Describe(run);
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.in_err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(row.in_out), std::string::npos) << run.out;
  }
}

// ---------------------------------------------------------------------------
// The command line itself.

TEST(CliE2eTest, HelpShowsTheUsageTheSubcommandsAndEveryExitCode) {
  const CliRun run = RunCli({.argv = {QuoxcfgPath(), "--help"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("usage: quoxcfg ")) << run.out;
  for (const char* subcommand : {"install", "uninstall", "status"}) {
    EXPECT_TRUE(HasLine(run.out.substr(0, run.out.find("\n\n")),
                        std::string("       quoxcfg [OPTIONS] ") + subcommand +
                            (subcommand == std::string("install")
                                 ? " [--lord-dir DIR] [--announce | --no-announce] [--dry-run]"
                             : subcommand == std::string("uninstall")
                                 ? " [--lord-dir DIR] [--delete-files] [--dry-run]"
                                 : " [--lord-dir DIR] [--all] [--json]")))
        << subcommand;
    EXPECT_NE(run.out.find(std::string("\n  ") + subcommand + "  "), std::string::npos)
        << subcommand;
  }
  const size_t table = run.out.find("\nExit codes:\n");
  ASSERT_NE(table, std::string::npos) << run.out;
  const std::string codes = run.out.substr(table);
  for (const char* code : {"  0    ", "  1    ", "  2-5, 100-105, 203", "  10   ", "   11   ",
                           "  12   ", "   13   ", "  14   ", "  15   ", "  16   ", "   17   ",
                           "  18   ", "  19   ", "  64   ", "   70   ", "  128+N", "  255  "}) {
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
  const std::string usage = help.substr(0, help.find("\n\n") + 1);
  ASSERT_TRUE(usage.starts_with("usage: ")) << usage;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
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
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE("quoxcfg" + joined);
    const CliRun run = RunCli(InTree(tree, c.args));
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quoxcfg: " + c.message + "\n" + usage + "Try 'quoxcfg --help' for more.\n");
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

TEST(CliE2eTest, WithoutATerminalTheMenuDoesNotStart) {
  InstallTree tree;
  WriteSample(tree);
  const std::string before = ListingOf(tree.Drive(""));
  const CliRun run = RunCli(InTree(tree, {}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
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
  in_place.cwd = "/";
  const CliRun reference = RunCli(in_place);
  ASSERT_EQ(reference.exit_code, 0) << Describe(reference);
  ASSERT_EQ(ReadFileBytes(copied.Lord("QUOX.BAT")), kLauncher);  // CD\DOORS\QUOX

  CliCall option = InTree(by_option, {});
  option.argv = {QuoxcfgPath(), "install", "--module-dir", by_option.ModuleDir(""),
                 "--no-announce"};
  option.cwd = "/";
  CliCall env = InTree(by_env, {});
  env.argv = {QuoxcfgPath(), "install", "--no-announce"};
  env.env["QUOXCFG_MODULE_DIR"] = NoSlash(by_env.ModuleDir(""));
  env.cwd = "/";
  for (const auto& [tree, call] : {std::pair{&by_option, option}, std::pair{&by_env, env}}) {
    SCOPED_TRACE(tree == &by_option ? "--module-dir" : "QUOXCFG_MODULE_DIR");
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.out, reference.out);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(ListingOf(tree->Drive("")), ListingOf(copied.Drive("")));
    const CliRun status =
        RunCli({.argv = {QuoxcfgPath(), "--module-dir", tree->ModuleDir(""), "status"},
                .env = {{"QUOXCFG_DRIVE_C", tree->Drive("")}}});
    EXPECT_EQ(status.exit_code, 0) << Describe(status);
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
    const CliRun run = RunCli({.argv = c.argv, .env = {{"QUOXCFG_DRIVE_C", tree.Drive("")}}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("quoxcfg: ")) << run.err;
    for (const std::string& piece :
         {NoSlash(c.dir), std::string("is on no DOS drive"), std::string("QUOXCFG_DRIVE_"),
          std::string("--dosbox-conf"), std::string("--module-dir"),
          std::string("QUOXCFG_MODULE_DIR")}) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << "no \"" << piece << "\" in " << run.err;
    }
  }
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
  EXPECT_TRUE(NamesIn(elsewhere.path()).empty());
}

// ---------------------------------------------------------------------------
// Diagnostics after a run-time error stop.

const std::regex kRuntimeErrorLine("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");

TEST(CliE2eTest, AReadOnlyModuleListStopsTheUninstallWithOneLineNamingIt) {
  InstallTree tree;
  WriteInstalled(tree);
  ASSERT_EQ(::chmod(tree.Lord("3RDPARTY.DAT").c_str(), 0444), 0);
  const std::string before = ListingOf(tree.Drive(""));
  const CliRun run = RunCli(InTree(tree, {"uninstall"}));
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
  EXPECT_GT(run.err.size(), head.size() + std::string("read-only: \n").size()) << run.err;
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

TEST(CliE2eTest, AHostErrorOfAnotherUserIsNamedWithItsReason) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: it runs the program as another user (setpriv)";
  }
  InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  ASSERT_EQ(::chmod(tree.Lord("3RDPARTY.DAT").c_str(), 0666), 0);
  // The LORD directory stays root's, 0755: QUOX.BAT cannot be created there.
  for (const std::string& dir :
       {RootOf(tree), tree.Drive(""), tree.Drive("DOORS"), tree.Lord("")}) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
  }
  ASSERT_EQ(::chown(tree.ModuleDir("").c_str(), 4321, 4321), 0);
  const std::string lord_before = ListingOf(tree.Lord(""));
  CliCall call = InTree(tree, {"install"});
  call.argv.insert(call.argv.begin(),
                   {"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", "--"});
  const CliRun run = RunCli(call);
  EXPECT_EQ(run.exit_code, 5) << Describe(run);
  EXPECT_TRUE(std::regex_search(run.out, kRuntimeErrorLine)) << run.out;
  EXPECT_EQ(run.err, "quoxcfg: cannot write C:\\LORD\\QUOX.BAT (" + tree.Lord("QUOX.BAT") +
                         "): Permission denied\n");
  EXPECT_EQ(ListingOf(tree.Lord("")), lord_before);
  EXPECT_EQ(NamesIn(tree.ModuleDir("")),
            (std::vector<std::string>{"QUOXCFG.CFG", "ZEMBREL.EXE", "quoxcfg"}));
}

// ---------------------------------------------------------------------------
// Standard output gone, and no drive mapped.

TEST(CliE2eTest, AReaderThatHasGoneCostsTheLinesNotTheCommand) {
  InstallTree gone, kept;
  for (const InstallTree* tree : {&gone, &kept}) WriteSample(*tree);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install"},
        std::vector<std::string>{"uninstall", "--delete-files"}}) {
    SCOPED_TRACE(args[0]);
    CliCall call = InTree(gone, args);
    call.stdout_reader_gone = true;
    const CliRun run = RunCli(call);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
    ASSERT_EQ(RunCli(InTree(kept, args)).exit_code, 0);
    EXPECT_EQ(ListingOf(gone.Drive("")), ListingOf(kept.Drive("")));
  }
  EXPECT_EQ(ReadFileBytes(gone.Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_EQ(ReadFileBytes(gone.Lord("LOGNOW.TXT")), "Today's news\r\n" + kNewsItem);
}

TEST(CliE2eTest, WithNoDriveMappedCIsTheHostRootAndANoteSaysSo) {
  InstallTree tree;
  WriteInstalled(tree);
  std::string lord_dos = "C:" + tree.Lord("");
  std::replace(lord_dos.begin(), lord_dos.end(), '/', '\\');
  if (lord_dos.size() > 60) GTEST_SKIP() << lord_dos << " does not fit the prompt's field";
  std::string module_dos = "C:" + tree.ModuleDir("");
  std::replace(module_dos.begin(), module_dos.end(), '/', '\\');
  std::string typed_upper = lord_dos;
  for (char& ch : typed_upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string before = ListingOf(tree.Drive(""));

  const CliRun run =
      RunCli({.argv = {tree.ModuleDir("quoxcfg"), "status", "--lord-dir", lord_dos}, .cwd = "/"});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err,
            "quoxcfg: no DOS drive is mapped, so C: is the host root /; map drives with "
            "--dosbox-conf FILE or QUOXCFG_DRIVE_<letter>=<host directory>\n");
  EXPECT_EQ(run.out, InstalledStatus(typed_upper, tree.Lord(""), module_dos, tree.ModuleDir("")));
  EXPECT_EQ(ListingOf(tree.Drive("")), before);
}

}  // namespace
}  // namespace e2e
