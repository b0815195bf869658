// What the command line's end-to-end tests share: LORD trees on disk and
// their snapshots, the menu driven by keys in a pseudo-terminal for the same
// answers, and what the subcommands print.
#ifndef QUOXCFG_TESTS_E2E_CLI_FIXTURES_H_
#define QUOXCFG_TESTS_E2E_CLI_FIXTURES_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "install_tree.h"
#include "pty_session.h"

namespace e2e {

namespace fs = std::filesystem;
using testing_support::FileExists;
using testing_support::NamesIn;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// `text` with each key replaced by its value.
inline std::string Filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

// A host path without the slash a directory name ends in.
inline std::string NoSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The directory holding the tree's drive C:.
inline std::string RootOf(const InstallTree& tree) {
  return NoSlash(tree.Drive("")).substr(0, NoSlash(tree.Drive("")).size() - 2);
}

// ---------------------------------------------------------------------------
// Trees on disk.

inline const char* const kModuleFiles[] = {"ZEMBREL.EXE",  "ZEMBREL.DOC",  "FILE_ID.DIZ",
                                           "ZEMBREL1.DAT", "ZEMBREL2.DAT", "ZEMBREL3.DAT",
                                           "QUOX.DAT"};
inline const std::string kSettings = "C:\\LORD\\\r\n";

// A LORD directory before the module: another module listed, a maintenance
// batch, news and an 18-line bar conversation.
inline void WriteSample(const InstallTree& tree) {
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
}

// The same after an install with the default directory, the module's own
// files beside the program.
inline void WriteInstalled(const InstallTree& tree) {
  WriteSample(tree);
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules + kEntryLines);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
  WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), kSettings);
  for (const char* name : kModuleFiles) WriteFileBytes(tree.ModuleDir(name), name);
}

inline void Remove(const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0) << path; }

inline std::string Escaped(const std::string& bytes) {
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

inline Snapshot SnapshotOf(const std::string& root) {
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
inline std::string Listing(const Snapshot& snapshot) {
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

inline std::string ListingOf(const std::string& root) { return Listing(SnapshotOf(root)); }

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

inline const std::string kEnterKey = "\r";
inline const std::string kEscKey = "\x1b";
inline const std::string kCtrlC = "\x03";

struct Step {
  std::string text;  // waited for on the screen (or, with gone, waited away)
  std::string keys;  // sent then, as the terminal sends them
  bool gone = false;
};

// Runs the steps; false (having said where) when a screen never came.
inline bool Interact(const PtyOptions& options, const std::vector<Step>& steps) {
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

inline const std::vector<Step> kPickInstall = {{"Current Directory is", "i"},
                                               {"Directory : C:\\LORD\\", kEnterKey}};
inline const std::vector<Step> kPickUninstall = {{"Current Directory is", "u"}};

// Past the pause that ends a refusal, back to the menu, and out.
std::vector<Step> BackToTheMenu(const std::string& refusal) {
  return {{"<MORE>", " "}, {refusal, "", true}, {"Current Directory is", kEscKey}};
}

std::vector<Step> InstallAnswering(const std::string& announce) {
  return kPickInstall + std::vector<Step>{{"Choice [Y] :", announce}, {"<MORE>", " "}};
}

// ---------------------------------------------------------------------------
// What the subcommands print.

inline std::string InstallTranscript(char answer) {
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

inline const std::string kLordNotFoundTranscript =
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

inline const std::string kNoModuleProgramTranscript =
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
inline const std::string kNoLordExe =
    "quoxcfg: LORD.EXE not found: looked for C:\\LORD\\LORD.EXE ({C}/LORD/LORD.EXE)\n";
inline const std::string kNoModuleList =
    "quoxcfg: 3RDPARTY.DAT not found: looked for C:\\LORD\\3RDPARTY.DAT ({C}/LORD/3RDPARTY.DAT); "
    "LORD makes it when the first player plays\n";
inline std::string BusyIn(const std::string& dos, const std::string& host) {
  return "quoxcfg: busy: another quoxcfg is working in " + dos + " (" + host +
         "); nothing was changed, try again when it is done\n";
}

// The status of a tree where the module is wholly in place.
inline std::string InstalledStatus(const std::string& lord_dos, const std::string& lord_host,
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

inline std::string InstalledStatusOn(const std::string& drive_host) {
  return InstalledStatus("C:\\LORD\\", drive_host + "/LORD", "C:\\DOORS\\QUOX\\",
                         drive_host + "/DOORS/QUOX");
}

inline bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The files of a first install with the default directory.
inline void ExpectInstalledFiles(const InstallTree& tree, bool announced) {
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

// How a case's tree is laid out before the command.
inline const auto kSample = [](const InstallTree& tree) { WriteSample(tree); };
inline const auto kInstalled = [](const InstallTree& tree) { WriteInstalled(tree); };

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_CLI_FIXTURES_H_
