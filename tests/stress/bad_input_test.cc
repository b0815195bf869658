// Bad input, one row each: garbage where text is expected, odd line ends,
// huge lines, things that are not files, links that go nowhere and settings
// that are not a directory. Each row ends with a clear result (the program's
// own messages or a run-time error stop), the terminal given back and no
// file lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

const std::string kOther = "C:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n";

std::string Garbage(size_t size, bool with_nul) {
  std::string g;
  uint32_t x = 12345;
  while (g.size() < size) {
    x = x * 1103515245 + 12345;
    char c = static_cast<char>(x >> 24);
    // A Ctrl-Z would end the text; line ends come every 200 bytes; a ";"
    // would begin a comment where an entry would begin.
    if (c == '\x1a' || c == '\r' || c == '\n' || (!with_nul && c == '\0')) continue;
    if (c == ';' && g.size() % 202 == 0) continue;
    g += c;
    if (g.size() % 202 == 200) g += "\r\n";
  }
  return g + "\r\n";
}

struct BadInput {
  const char* name;
  char command;
  std::vector<std::string> typed;  // answers at the directory prompts
  std::function<void(const e2e::InstallTree&)> plant;
  std::function<void(const e2e::InstallTree&, const Outcome&)> check;
  int exit_code = 0;
};

bool Shows(const Outcome& o, const std::string& text) {
  return o.seen.find(text) != std::string::npos || o.screen.find(text) != std::string::npos;
}

void Plant(const e2e::InstallTree& t, const std::string& list, const std::string& maint) {
  WriteFileBytes(t.Lord("3RDPARTY.DAT"), list);
  WriteFileBytes(t.Lord("MAINT.BAT"), maint);
}

// The uninstall of a list that holds `lines_before` + the entry + kOther
// leaves exactly `expected`.
BadInput UninstallRow(const char* name, std::string list, std::string expected) {
  return {name,
          'u',
          {},
          [list](const e2e::InstallTree& t) { Plant(t, list, "quox.bat /M\r\n"); },
          [expected](const e2e::InstallTree& t, const Outcome& o) {
            EXPECT_TRUE(Shows(o, "is successfully un-installed")) << o.seen;
            EXPECT_TRUE(ReadFileBytes(t.Lord("3RDPARTY.DAT")) == expected);
            EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "");
          }};
}

// An uninstall whose settings file names no usable directory: one directory
// question, "BAD!", back to the menu; the real module list keeps its entry.
BadInput BadSettingsRow(const char* name, std::string settings) {
  return {name,
          'u',
          {},
          [settings](const e2e::InstallTree& t) {
            Plant(t, e2e::kEntryLines, "quox.bat /M\r\n");
            WriteFileBytes(t.ModuleDir("QUOXCFG.CFG"), settings);
          },
          [settings](const e2e::InstallTree& t, const Outcome& o) {
            EXPECT_TRUE(Shows(o, "3RDPARTY.DAT isn't in there.")) << o.seen;
            EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), e2e::kEntryLines);
            EXPECT_EQ(ReadFileBytes(t.ModuleDir("QUOXCFG.CFG")), settings);
          }};
}

// An install that finds no usable 3RDPARTY.DAT: "ERROR MAN!" and the menu.
BadInput NoModuleListRow(const char* name, std::function<void(const e2e::InstallTree&)> plant) {
  return {name, 'i', {}, plant, [](const e2e::InstallTree& t, const Outcome& o) {
            EXPECT_TRUE(Shows(o, "No 3RDPARTY.DAT file found in that dir.")) << o.seen;
            EXPECT_FALSE(FileExists(t.Lord("QUOX.BAT")));
            EXPECT_EQ(ReadFileBytes(t.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
          }};
}

std::vector<BadInput> Rows() {
  const std::string huge(10u << 20, 'L');
  const std::string garbage = Garbage(64 << 10, true);
  std::vector<BadInput> rows = {
      {"binary garbage with NUL bytes in 3RDPARTY.DAT",
       'i',
       {},
       [garbage](const e2e::InstallTree& t) { Plant(t, garbage, "@ECHO OFF\r\n"); },
       [garbage](const e2e::InstallTree& t, const Outcome& o) {
         EXPECT_TRUE(Shows(o, "Successfully installed")) << o.seen;
         EXPECT_TRUE(ReadFileBytes(t.Lord("3RDPARTY.DAT")) == garbage + e2e::kEntryLines);
       }},
      {"binary garbage with NUL bytes in MAINT.BAT",
       'i',
       {},
       [garbage](const e2e::InstallTree& t) { Plant(t, kOther, garbage); },
       [garbage](const e2e::InstallTree& t, const Outcome&) {
         EXPECT_TRUE(ReadFileBytes(t.Lord("MAINT.BAT")) == garbage + "call quox.bat /M\r\n");
       }},
      // Garbage of 21 lines and one more: the entry begins where LORD
      // begins one.
      UninstallRow("garbage around the entry in 3RDPARTY.DAT",
                   Garbage(4096, true) + "\r\n" + e2e::kEntryLines + kOther,
                   Garbage(4096, true) + "\r\n" + kOther),
      UninstallRow("a single 10 MB line", huge + "\r\nIts text\r\n" + e2e::kEntryLines + kOther,
                   huge + "\r\nIts text\r\n" + kOther),
      UninstallRow("a 10 MB line without a line end", e2e::kEntryLines + huge, huge + "\r\n"),
      UninstallRow("CR-only line ends", "A\ra\rC:\\LORD\\QUOX.BAT *\rDesc\rB\r", "A\r\na\r\nB\r\n"),
      UninstallRow("LF-only line ends", "A\na\nC:\\LORD\\QUOX.BAT *\nDesc\nB\n", "A\r\na\r\nB\r\n"),
      UninstallRow("a Ctrl-Z in the middle ends the text",
                   kOther + e2e::kEntryLines + "\x1a" + "after", kOther),
      NoModuleListRow("3RDPARTY.DAT is a directory",
                      [](const e2e::InstallTree& t) {
                        testing_support::MakeDirs(t.Lord("3RDPARTY.DAT"));
                        WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
                      }),
      NoModuleListRow("3RDPARTY.DAT is a FIFO: the presence test must not hang",
                      [](const e2e::InstallTree& t) {
                        ASSERT_EQ(mkfifo(t.Lord("3RDPARTY.DAT").c_str(), 0644), 0);
                        WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
                      }),
      NoModuleListRow("3RDPARTY.DAT is a dangling symbolic link",
                      [](const e2e::InstallTree& t) {
                        ASSERT_EQ(
                            symlink(t.Lord("GONE.DAT").c_str(), t.Lord("3RDPARTY.DAT").c_str()), 0);
                        WriteFileBytes(t.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
                      }),
      BadSettingsRow("QUOXCFG.CFG names a symbolic link loop", "C:\\LOOP\\\r\n"),
      BadSettingsRow("QUOXCFG.CFG whose first line is 300 characters",
                     "C:\\LORD\\" + std::string(292, 'D') + "\r\n"),
      BadSettingsRow("QUOXCFG.CFG holding markup", "`4C:\\LORD\\`0\r\n"),
      BadSettingsRow("QUOXCFG.CFG holding a NUL byte", std::string("C:\\LORD\\\0X\\\r\n", 13)),
      {"a typed directory holding control characters",
       'i',
       {"C:\\LO\x01\x02RD\\", " "},
       [](const e2e::InstallTree& t) { Plant(t, kOther, "@ECHO OFF\r\n"); },
       [](const e2e::InstallTree& t, const Outcome& o) {
         EXPECT_TRUE(Shows(o, "LORD.EXE isn't in there.")) << o.seen;
         EXPECT_EQ(ReadFileBytes(t.Lord("3RDPARTY.DAT")), kOther);
         EXPECT_FALSE(FileExists(t.ModuleDir("QUOXCFG.CFG")));
       }},
  };
  return rows;
}

TEST(StressBadInputTest, EachRowGivesAClearResultAndLosesNothing) {
  int count = 0;
  for (const BadInput& row : Rows()) {
    SCOPED_TRACE(row.name);
    e2e::InstallTree tree;
    row.plant(tree);
    // The loop for the settings row: C:\LOOP\ -> LOOP2 -> LOOP.
    symlink("LOOP2", tree.Lord("../LOOP").c_str());
    symlink("LOOP", tree.Lord("../LOOP2").c_str());
    Outcome o = DriveRun(tree.Options(), row.command, row.typed);
    EXPECT_EQ(o.exit_code, row.exit_code) << o.seen;
    EXPECT_TRUE(o.modes_restored);
    EXPECT_TRUE(o.cursor_visible);
    EXPECT_EQ(ReadFileBytes(tree.Lord("LORD.EXE")), "MZ");
    row.check(tree, o);
    ++count;
  }
  std::printf("bad inputs: %d rows\n", count);
}

// The program under `limit_kb` of address space (ulimit -v), from its own
// directory in `tree`.
e2e::PtyOptions UnderLimit(const e2e::InstallTree& tree, long limit_kb) {
  e2e::PtyOptions options = tree.Options();
  options.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(limit_kb) + " && exec \"$0\"",
                  tree.ModuleDir("quoxcfg")};
  return options;
}

// An install with the default directory, as far as it gets; its exit code.
int InstallUnder(const e2e::InstallTree& tree, long limit_kb, std::string* screen) {
  e2e::PtySession session(UnderLimit(tree, limit_kb));
  if (!session.WaitForText("Current Directory is")) return -2;
  session.Type("i");
  if (!session.WaitForText("Directory : C:\\LORD\\")) return -2;
  session.Send(e2e::Key::kEnter);
  if (session.WaitForText("Choice [Y] :", std::chrono::seconds(60))) session.Type("n");
  if (session.WaitForText("<MORE>", std::chrono::seconds(5))) session.Type(" ");
  const int exit_code = session.WaitExit(std::chrono::seconds(60));
  *screen = session.ScreenText();
  return exit_code;
}

// A line of 1 GB (a sparse file of NUL bytes, read as one line) costs the
// install one read block, not the line: under a limit of 512 MB it goes
// through, and the entry stands on a line of its own after it.
TEST(StressBadInputTest, ALineOfAGigabyteCostsNoMoreThanAShortOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
  e2e::InstallTree tree;
  const std::string list = tree.Lord("3RDPARTY.DAT");
  WriteFileBytes(list, "");
  constexpr off_t kLine = off_t{1} << 30;
  ASSERT_EQ(truncate(list.c_str(), kLine), 0);
  std::string screen;
  EXPECT_EQ(InstallUnder(tree, 524288, &screen), 0) << screen;
  struct stat after;
  ASSERT_EQ(stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, kLine + 2 + static_cast<off_t>(e2e::kEntryLines.size()));
  const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
  std::string tail(e2e::kEntryLines.size() + 3, '\0');
  EXPECT_EQ(::pread(fd, tail.data(), tail.size(), kLine - 1), static_cast<ssize_t>(tail.size()));
  ::close(fd);
  EXPECT_EQ(tail, std::string(1, '\0') + "\r\n" + e2e::kEntryLines);
#endif
}

// Memory that runs out (an address-space limit that leaves the menu room
// to be drawn, but not the install its read block): the program ends with
// its own exit code for an internal failure, which no DOS error number
// shares, and says so; the module list is as it was.
TEST(StressBadInputTest, AnInternalFailureEndsWithAnExitCodeOfItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
  e2e::InstallTree tree;
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), e2e::kOtherModules);
  // The least limit, in steps of 256 KB, under which the menu is drawn and
  // left with Esc.
  long limit_kb = 1024;
  for (;; limit_kb += 256) {
    ASSERT_LT(limit_kb, 65536) << "the menu needs more than 64 MB";
    e2e::PtySession session(UnderLimit(tree, limit_kb));
    if (!session.WaitForText("Current Directory is", std::chrono::seconds(5))) continue;
    session.Send(e2e::Key::kEsc);
    if (session.WaitExit() == 0) break;
  }
  std::string screen;
  EXPECT_EQ(InstallUnder(tree, limit_kb, &screen), 70) << "under " << limit_kb << " KB\n" << screen;
  EXPECT_NE(screen.find("quoxcfg: internal error"), std::string::npos) << screen;
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), e2e::kOtherModules);
  EXPECT_FALSE(FileExists(tree.Lord("QUOX.BAT")));
#endif
}

}  // namespace
}  // namespace stress
