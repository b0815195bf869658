// The program on a multi-user server, through the real binary in a
// pseudo-terminal: the game's files belong to the game's user while the
// operator runs the program as root, other users run it with the rights they
// have, and links and read-only files are met in the LORD directory.
//
// Most cases need root: they make files of other users with chown and run
// the program as those users with setpriv. User and group ids are numeric
// and need no passwd entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game_users.h"
#include "install_tree.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::FileExists;
using testing_support::NamesIn;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr char kNoteName[] = "user.quox.note";

const std::string kSettings = "C:\\LORD\\\r\n";

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Note(const std::string& path) {
  char value[256];
  ssize_t size = ::getxattr(path.c_str(), kNoteName, value, sizeof value);
  return size < 0 ? "<no " + std::string(kNoteName) + ">"
                  : std::string(value, static_cast<size_t>(size));
}

// What a replacement must keep of a file besides its text.
struct Attributes {
  std::string owner_and_mode;
  std::string acl;  // getfacl's listing: owner, group and every entry
  std::string note;
};

Attributes AttributesOf(const std::string& path) {
  int status = 0;
  std::string acl = CommandOutput("getfacl --absolute-names -n " + Quoted(path) + " 2>&1", &status);
  if (status != 0) acl = "<getfacl failed> " + acl;
  return {OwnerAndMode(path), acl, Note(path)};
}

// A file of another user as the game leaves it: owner and mode, optionally
// an ACL entry for a further user, and an extended attribute of its own.
void MakeFile(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode,
              bool with_acl) {
  WriteFileBytes(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;  // after chown, which clears setuid
  if (with_acl) {
    int status = 0;
    std::string out = CommandOutput("setfacl -m u:1234:rw " + Quoted(path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
  }
  const std::string note = "kept by " + fs::path(path).filename().string();
  ASSERT_EQ(::setxattr(path.c_str(), kNoteName, note.data(), note.size(), 0), 0) << path;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// What another instance holds while it works in a directory.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~HeldDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  bool Held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

// Waits for a screen text; on failure says what the screen showed.
bool Await(PtySession& session, const std::string& text) {
  if (session.WaitForText(text)) return true;
  ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << session.ScreenText();
  return false;
}

enum class Command { kInstall, kInstallAnnouncing, kUninstall };

const char* NameOf(Command command) {
  switch (command) {
    case Command::kInstall:
      return "install";
    case Command::kInstallAnnouncing:
      return "install with the announcement";
    case Command::kUninstall:
      return "uninstall";
  }
  return "?";
}

// Runs a command that completes: an install with the default directory, or
// an uninstall of a listed module that declines the auto deletion and
// leaves from the menu. Returns the exit code.
int RunToTheEnd(PtySession& session, Command command) {
  if (!Await(session, "Current Directory is")) return -1;
  if (command == Command::kUninstall) {
    session.Type("u");
    if (!Await(session, "<MORE>")) return -1;
    EXPECT_TRUE(session.ScreenContains("The Zembrel is successfully un-installed."))
        << session.ScreenText();
    session.Type(" ");
    if (!Await(session, "Any other key to abort this option:")) return -1;
    session.Type("x");
    // The prompt cleared the screen: the directory line is the menu drawn again.
    if (!Await(session, "Current Directory is")) return -1;
    session.Send(Key::kEsc);
    return session.WaitExit();
  }
  session.Type("i");
  if (!Await(session, "Directory : C:\\LORD\\")) return -1;
  session.Send(Key::kEnter);
  if (!Await(session, "Choice [Y] :")) return -1;
  session.Type(command == Command::kInstallAnnouncing ? "y" : "n");
  if (!Await(session, "<MORE>")) return -1;
  EXPECT_TRUE(session.ScreenContains("Successfully installed The Zembrel."))
      << session.ScreenText();
  session.Type(" ");
  return session.WaitExit();
}

// Runs a command up to the run-time error that stops it. Returns the exit
// code; the screen stays for the caller to read.
int RunToTheStop(PtySession& session, Command command) {
  if (!Await(session, "Current Directory is")) return -1;
  if (command == Command::kUninstall) {
    session.Type("u");
  } else {
    session.Type("i");
    if (!Await(session, "Directory : C:\\LORD\\")) return -1;
    session.Send(Key::kEnter);
  }
  if (command == Command::kInstallAnnouncing) {
    if (!Await(session, "Choice [Y] :")) return -1;
    session.Type("y");
  }
  if (!Await(session, "Runtime error 005 at ")) return -1;
  return session.WaitExit();
}

// A file of the game's user in the tree, as it is before the command and as
// it must be after.
struct GameFile {
  bool in_lord;  // else in the module's directory
  const char* name;
  std::string before;
  std::string after;
  mode_t mode;
  bool with_acl;
  bool replaced;  // written anew under a new inode, not appended to
};

std::string PathOf(const InstallTree& tree, const GameFile& file) {
  return file.in_lord ? tree.Lord(file.name) : tree.ModuleDir(file.name);
}

struct Scenario {
  Command command;
  std::vector<GameFile> files;
};

// The files each command replaces or appends to, with an install's and an
// uninstall's texts. The setuid file shows that the bit stays when the owner
// does.
std::vector<Scenario> GameFileScenarios(mode_t plain, mode_t setuid, mode_t setgid, bool acls) {
  return {
      {Command::kUninstall,
       {{true, "3RDPARTY.DAT", kOtherModules + kEntryLines, kOtherModules, setgid, acls, true},
        {true, "MAINT.BAT", "@ECHO OFF\r\ncall quox.bat /M\r\nCLEAN.EXE\r\n",
         "@ECHO OFF\r\nCLEAN.EXE\r\n", setuid, false, true}}},
      {Command::kInstallAnnouncing,
       {{false, "QUOXCFG.CFG", kSettings, kSettings, plain, acls, true},
        {true, "QUOX.BAT", "@ECHO OFF\r\nREM an older launcher\r\n", kLauncher, setuid, false,
         true},
        {true, "Bar.txt", BarLines(1, 18), BarLines(3, 18) + kBarMessage, setgid, acls, true},
        {true, "3RDPARTY.DAT", kOtherModules, kOtherModules + kEntryLines, plain, acls, false},
        {true, "MAINT.BAT", "@ECHO OFF\r\n", "@ECHO OFF\r\ncall quox.bat /M\r\n", plain, false,
         false},
        {true, "LOGNOW.TXT", "Today's news\r\n", "Today's news\r\n" + kNewsItem, plain, acls,
         false}}},
  };
}

// Root's own umask plays no part in a replacement: a strict one must not
// take the game user's group or others out of its files.
TEST(ServerE2eTest, RootKeepsOwnerModeAclAndAttributesOfTheGameUsersFiles) {
  SKIP_UNLESS_ROOT();
  for (const Scenario& scenario : GameFileScenarios(0664, 04755, 02664, true)) {
    SCOPED_TRACE(NameOf(scenario.command));
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(""), kGameUser, kGameGroup, 0755));
    ASSERT_NO_FATAL_FAILURE(Own(tree.ModuleDir(""), kGameUser, kGameGroup, 0755));
    if (scenario.command == Command::kUninstall) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    std::vector<Attributes> before;
    std::vector<ino_t> inodes;
    for (const GameFile& file : scenario.files) {
      ASSERT_NO_FATAL_FAILURE(MakeFile(PathOf(tree, file), file.before, kGameUser, kGameGroup,
                                       file.mode, file.with_acl));
      before.push_back(AttributesOf(PathOf(tree, file)));
      inodes.push_back(InodeOf(PathOf(tree, file)));
    }
    ASSERT_NE(before[1].owner_and_mode.find(" 4755"), std::string::npos)
        << before[1].owner_and_mode;

    {
      ScopedUmask umask(077);
      PtySession session(tree.Options());
      ASSERT_EQ(RunToTheEnd(session, scenario.command), 0) << session.ScreenText();
    }

    for (size_t i = 0; i < scenario.files.size(); ++i) {
      const GameFile& file = scenario.files[i];
      const std::string path = PathOf(tree, file);
      SCOPED_TRACE(file.name);
      EXPECT_EQ(ReadFileBytes(path), file.after);
      EXPECT_EQ(InodeOf(path) != inodes[i], file.replaced);
      Attributes after = AttributesOf(path);
      EXPECT_EQ(after.owner_and_mode, before[i].owner_and_mode);
      EXPECT_EQ(after.acl, before[i].acl);
      EXPECT_EQ(after.note, before[i].note);
    }
    std::vector<std::string> names = {"LORD.EXE", "QUOX.BAT"};
    for (const GameFile& file : scenario.files) {
      if (file.in_lord && file.name != std::string("QUOX.BAT")) names.push_back(file.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(NamesIn(tree.Lord("")), names);  // no copy or temporary left
  }
}

TEST(ServerE2eTest, NewFilesOfRootTakeTheDirectorysOwnerAndTheUmask) {
  SKIP_UNLESS_ROOT();
  struct Case {
    mode_t umask;
    gid_t directory_group;
    mode_t expected_mode;
  };
  for (const Case& c : {Case{027, kGameGroup, 0640}, Case{002, kSysopGroup, 0664}}) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(""), kGameUser, c.directory_group, 0775));
    ASSERT_NO_FATAL_FAILURE(Own(tree.ModuleDir(""), kGameUser, c.directory_group, 0775));
    ASSERT_NO_FATAL_FAILURE(MakeFile(tree.Lord("3RDPARTY.DAT"), kOtherModules, kGameUser,
                                     c.directory_group, 0664, false));
    {
      ScopedUmask umask(c.umask);  // the child's umask is the one it inherits
      ASSERT_NO_FATAL_FAILURE(InstallWithDefaults(tree));
    }
    const std::string expected = OwnerAndMode(kGameUser, c.directory_group, c.expected_mode);
    EXPECT_EQ(OwnerAndMode(tree.Lord("QUOX.BAT")), expected);
    EXPECT_EQ(OwnerAndMode(tree.Lord("MAINT.BAT")), expected);
    EXPECT_EQ(OwnerAndMode(tree.ModuleDir("QUOXCFG.CFG")), expected);
    EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
    EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "call quox.bat /M\r\n");
    EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), kSettings);
    EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
    EXPECT_EQ(NamesIn(tree.Lord("")),
              (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MAINT.BAT", "QUOX.BAT"}));
    EXPECT_EQ(NamesIn(tree.ModuleDir("")),
              (std::vector<std::string>{"QUOXCFG.CFG", "ZEMBREL.EXE", "quoxcfg"}));
  }
}

TEST(ServerE2eTest, TheGameUserInstallsAndUninstallsOnItsOwnTree) {
  SKIP_UNLESS_ROOT();
  InstallTree tree;
  ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
  WriteFileBytes(tree.Lord("3RDPARTY.DAT"), kOtherModules);
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\n");
  WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
  WriteFileBytes(tree.Lord("Bar.txt"), BarLines(1, 18));
  for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      ASSERT_EQ(::chown(entry.path().c_str(), kGameUser, kGameGroup), 0);
    }
    ASSERT_EQ(::chown(dir.c_str(), kGameUser, kGameGroup), 0);
  }
  const PtyOptions as_game_user = AsUser(tree.Options(), kGameUser, "");

  {
    PtySession session(as_game_user);
    ASSERT_EQ(RunToTheEnd(session, Command::kInstallAnnouncing), 0) << session.ScreenText();
  }
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules + kEntryLines);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Lord("QUOX.BAT")), kLauncher);
  EXPECT_EQ(ReadFileBytes(tree.Lord("LOGNOW.TXT")), "Today's news\r\n" + kNewsItem);
  EXPECT_EQ(ReadFileBytes(tree.Lord("Bar.txt")), BarLines(3, 18) + kBarMessage);
  EXPECT_EQ(ReadFileBytes(tree.ModuleDir("QUOXCFG.CFG")), kSettings);

  {
    PtySession session(as_game_user);
    ASSERT_EQ(RunToTheEnd(session, Command::kUninstall), 0) << session.ScreenText();
  }
  EXPECT_EQ(ReadFileBytes(tree.Lord("3RDPARTY.DAT")), kOtherModules);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\n");
  EXPECT_EQ(NamesIn(tree.Lord("")),
            (std::vector<std::string>{"3RDPARTY.DAT", "Bar.txt", "LOGNOW.TXT", "LORD.EXE",
                                      "MAINT.BAT", "QUOX.BAT"}));
  EXPECT_EQ(NamesIn(tree.ModuleDir("")),
            (std::vector<std::string>{"QUOXCFG.CFG", "ZEMBREL.EXE", "quoxcfg"}));
  for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(OwnerOf(entry.path()), "4321:4321") << entry.path();
  }
}

// A user who may write the LORD directory and the game's files through
// their group, but owns none of them. A file written anew is then that
// user's file: it keeps the group but not setuid or setgid, which would now
// hand that user's rights (or the group's) to whoever runs it. A file that
// a copy of its text replaces is not touched at all: such a user can
// neither take a lease on it nor see other users' open files, so cannot
// know whether LORD still writes the old one, whose lines would be lost.
TEST(ServerE2eTest, AMemberOfTheFilesGroupWritesFilesAnewButReplacesNoneAnotherMayWrite) {
  SKIP_UNLESS_ROOT();
  struct Case {
    Command command;
    std::vector<GameFile> files;
    const char* refused;  // the file the command stops at, or nullptr
  };
  const std::string maintenance = "@ECHO OFF\r\ncall quox.bat /M\r\n";
  const Case cases[] = {
      {Command::kInstall,
       {{false, "QUOXCFG.CFG", kSettings, kSettings, 04664, false, true},
        {true, "QUOX.BAT", "@ECHO OFF\r\nREM an older launcher\r\n", kLauncher, 02664, false, true},
        {true, "3RDPARTY.DAT", kOtherModules, kOtherModules + kEntryLines, 0664, false, false},
        {true, "MAINT.BAT", "@ECHO OFF\r\n", maintenance, 0664, false, false}},
       nullptr},
      {Command::kUninstall,
       {{true, "3RDPARTY.DAT", kOtherModules + kEntryLines, "", 02664, false, true},
        {true, "MAINT.BAT", maintenance, "", 04664, false, true}},
       "C:\\LORD\\3RDPARTY.DAT"},
      {Command::kInstallAnnouncing,
       {{true, "3RDPARTY.DAT", kOtherModules, kOtherModules + kEntryLines, 0664, false, false},
        {true, "Bar.txt", BarLines(1, 18), "", 0664, false, true},
        {true, "LOGNOW.TXT", "Today's news\r\n", "", 0664, false, false}},
       "C:\\LORD\\Bar.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.command));
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(""), kGameUser, kSysopGroup, 0775));
    ASSERT_NO_FATAL_FAILURE(Own(tree.ModuleDir(""), kGameUser, kSysopGroup, 0775));
    if (c.command == Command::kUninstall) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    std::vector<std::string> before;
    for (const GameFile& file : c.files) {
      // An append by another user makes the kernel drop setuid itself: only
      // files that are replaced carry the bits here.
      ASSERT_NO_FATAL_FAILURE(MakeFile(PathOf(tree, file), file.before, kGameUser, kSysopGroup,
                                       file.replaced ? file.mode : 0664, false));
      before.push_back(OwnerAndMode(PathOf(tree, file)));
    }

    PtySession session(AsUser(tree.Options(), kSysop, std::to_string(kSysopGroup)));
    if (c.refused != nullptr) {
      EXPECT_EQ(RunToTheStop(session, c.command), 5);
      EXPECT_TRUE(session.ScreenContains(std::string("** ") + c.refused +
                                         " may be held open by another user's program"))
          << session.ScreenText();
    } else {
      ASSERT_EQ(RunToTheEnd(session, c.command), 0) << session.ScreenText();
    }

    for (size_t i = 0; i < c.files.size(); ++i) {
      const GameFile& file = c.files[i];
      const std::string path = PathOf(tree, file);
      SCOPED_TRACE(file.name);
      const bool untouched = file.after.empty();
      EXPECT_EQ(ReadFileBytes(path), untouched ? file.before : file.after);
      const bool written_anew = file.replaced && !untouched;
      EXPECT_EQ(OwnerAndMode(path),
                written_anew ? OwnerAndMode(kSysop, kSysopGroup, file.mode & 0777) : before[i]);
      EXPECT_EQ(Note(path), "kept by " + std::string(file.name));
    }
  }
}

// What a writer that holds the module list open meanwhile writes is never
// lost to an uninstall of a user who cannot see it: the uninstall is
// refused before it changes anything.
TEST(ServerE2eTest, AWriterHoldingTheListOpenLosesNothingToAMemberOfTheGroup) {
  SKIP_UNLESS_ROOT();
  InstallTree tree;
  ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
  ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(""), kGameUser, kSysopGroup, 0775));
  const std::string list = tree.Lord("3RDPARTY.DAT");
  ASSERT_NO_FATAL_FAILURE(
      MakeFile(list, kOtherModules + kEntryLines, kGameUser, kSysopGroup, 0664, false));
  WriteFileBytes(tree.Lord("MAINT.BAT"), "@ECHO OFF\r\ncall quox.bat /M\r\n");
  WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);

  // The game appends a line now and then through a descriptor it keeps.
  const int held = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::string written;
  auto write_line = [&](int n) {
    const std::string line = "; played " + std::to_string(n) + "\r\n";
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    written += line;
  };
  write_line(0);
  PtySession session(AsUser(tree.Options(), kSysop, std::to_string(kSysopGroup)));
  ASSERT_TRUE(Await(session, "Current Directory is"));
  session.Type("u");
  int n = 0;
  EXPECT_TRUE(session.WaitUntil([&] {
    write_line(++n);
    return session.ScreenContains("Runtime error 005 at ");
  })) << session.ScreenText();
  EXPECT_TRUE(
      session.ScreenContains("** C:\\LORD\\3RDPARTY.DAT may be held open by another user's"))
      << session.ScreenText();
  EXPECT_EQ(session.WaitExit(), 5);
  write_line(-1);
  ::close(held);
  EXPECT_EQ(ReadFileBytes(list), kOtherModules + kEntryLines + written);
  EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), "@ECHO OFF\r\ncall quox.bat /M\r\n");
}

// Root may write anything, so for root a file without any write bit is the
// read-only one; another user may not write a file of the game's user even
// in a directory of its own, where it could rename a copy over it.
TEST(ServerE2eTest, ReadOnlyFilesStopTheCommandWithError5AndStayAsTheyWere) {
  SKIP_UNLESS_ROOT();
  struct Case {
    Command command;
    bool in_lord;
    const char* name;
    const char* dos_name;
    uid_t owner;
    mode_t mode;
    uid_t runner;  // and the owner of the file's directory when not root
  };
  const Case cases[] = {
      {Command::kUninstall, true, "3RDPARTY.DAT", "C:\\LORD\\3RDPARTY.DAT", kRoot, 0444, kRoot},
      {Command::kUninstall, true, "3RDPARTY.DAT", "C:\\LORD\\3RDPARTY.DAT", kGameUser, 0644,
       kSysop},
      {Command::kInstall, false, "QUOXCFG.CFG", "C:\\DOORS\\QUOX\\QUOXCFG.CFG", kRoot, 0444, kRoot},
      {Command::kInstall, false, "QUOXCFG.CFG", "C:\\DOORS\\QUOX\\QUOXCFG.CFG", kGameUser, 0644,
       kSysop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(c.command) << " as " << c.runner << ", " << c.name
                                    << " " << c.owner << " 0" << std::oct << c.mode);
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    const bool listed = c.command == Command::kUninstall;
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), listed ? kOtherModules + kEntryLines : kOtherModules);
    WriteFileBytes(tree.Lord("MAINT.BAT"),
                   listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
    if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    WriteFileBytes(tree.ModuleDir("QUOXCFG.CFG"), kSettings);
    const std::string path = c.in_lord ? tree.Lord(c.name) : tree.ModuleDir(c.name);
    ASSERT_NO_FATAL_FAILURE(Own(path, c.owner, c.owner, c.mode));
    if (c.runner != kRoot) {
      ASSERT_NO_FATAL_FAILURE(
          Own(c.in_lord ? tree.Lord("") : tree.ModuleDir(""), c.runner, c.runner, 0755));
    }
    const std::string before = Listing(tree.Drive(""));

    PtySession session(c.runner == kRoot ? tree.Options() : AsUser(tree.Options(), c.runner, ""));
    EXPECT_EQ(RunToTheStop(session, c.command), 5);
    EXPECT_TRUE(session.ScreenContains(std::string("** ") + c.dos_name + " is read-only"))
        << session.ScreenText();
    EXPECT_EQ(Listing(tree.Drive("")), before);  // no copy or temporary left either
  }
}

// A directory's default ACL is inherited by every file made in it, copies
// included; a replaced file must still carry exactly the ACL it had, which
// here is none.
TEST(ServerE2eTest, ADefaultAclOnTheDirectoryGivesAReplacedFileNoAclItDidNotHave) {
  SKIP_UNLESS_ROOT();
  for (const Scenario& scenario : GameFileScenarios(0664, 0664, 0664, false)) {
    SCOPED_TRACE(NameOf(scenario.command));
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    for (const std::string& dir : {tree.Lord(""), tree.ModuleDir("")}) {
      ASSERT_NO_FATAL_FAILURE(Own(dir, kGameUser, kGameGroup, 0775));
      int status = 0;
      std::string out = CommandOutput("setfacl -d -m u:1234:rw " + Quoted(dir) + " 2>&1", &status);
      ASSERT_EQ(status, 0) << out;
    }
    if (scenario.command == Command::kUninstall) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    std::vector<Attributes> before;
    for (const GameFile& file : scenario.files) {
      ASSERT_NO_FATAL_FAILURE(
          MakeFile(PathOf(tree, file), file.before, kGameUser, kGameGroup, file.mode, false));
      // Made before the directory had its default, as the game's files were.
      int status = 0;
      std::string out =
          CommandOutput("setfacl -b " + Quoted(PathOf(tree, file)) + " 2>&1", &status);
      ASSERT_EQ(status, 0) << out;
      before.push_back(AttributesOf(PathOf(tree, file)));
      ASSERT_EQ(before.back().acl.find("user:1234"), std::string::npos) << before.back().acl;
    }
    {
      PtySession session(tree.Options());
      ASSERT_EQ(RunToTheEnd(session, scenario.command), 0) << session.ScreenText();
    }
    for (size_t i = 0; i < scenario.files.size(); ++i) {
      const GameFile& file = scenario.files[i];
      SCOPED_TRACE(file.name);
      EXPECT_EQ(ReadFileBytes(PathOf(tree, file)), file.after);
      const Attributes after = AttributesOf(PathOf(tree, file));
      EXPECT_EQ(after.acl, before[i].acl);
      EXPECT_EQ(after.owner_and_mode, before[i].owner_and_mode);
    }
  }
}

// What root cannot do as the game's files need it is refused before the file
// changes: a file of root's that the game's user hard-linked into its own
// directory (where fs.protected_hardlinks is off), and an owner that root
// cannot give (NFS with root squashing, some FUSE file systems: here the
// seam fails the chown).
TEST(ServerE2eTest, RootRefusesHardLinksOfItsOwnFilesAndOwnersItCannotGive) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* label;
    Command command;
    const char* file;  // in the LORD directory, or QUOXCFG.CFG in the module's
    bool hard_link;    // else the first chown fails
    const char* phrase;
  };
  const Case cases[] = {
      {"a hard link at the news file", Command::kInstallAnnouncing, "LOGNOW.TXT", true,
       "** C:\\LORD\\LOGNOW.TXT has other names (hard links) and belongs to user 0"},
      {"a hard link at the module list", Command::kUninstall, "3RDPARTY.DAT", true,
       "** C:\\LORD\\3RDPARTY.DAT has other names (hard links) and belongs to user 0"},
      {"the owner of the settings file", Command::kInstall, "QUOXCFG.CFG", false,
       "** C:\\DOORS\\QUOX\\QUOXCFG.CFG cannot keep its owner (user 4321, group 4321)"},
      {"the owner of a new launcher", Command::kInstall, "QUOX.BAT", false,
       "** C:\\LORD\\QUOX.BAT cannot be given the owner of its directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(""), kGameUser, kGameGroup, 0755));
    const bool listed = c.command == Command::kUninstall;
    WriteFileBytes(tree.Lord("3RDPARTY.DAT"), listed ? kOtherModules + kEntryLines : kOtherModules);
    WriteFileBytes(tree.Lord("MAINT.BAT"),
                   listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
    WriteFileBytes(tree.Lord("LOGNOW.TXT"), "Today's news\r\n");
    if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    for (const std::string& name : NamesIn(tree.Lord("")))
      ASSERT_NO_FATAL_FAILURE(Own(tree.Lord(name), kGameUser, kGameGroup, 0664));
    const std::string settings = tree.ModuleDir("QUOXCFG.CFG");
    const std::string roots = tree.Drive("ROOTS.TXT");  // root's, outside the game's directory
    PtyOptions options = tree.Options();
    if (c.hard_link) {
      WriteFileBytes(roots, "root's own\r\n" + kEntryLines);
      ASSERT_EQ(::unlink(tree.Lord(c.file).c_str()), 0);
      ASSERT_EQ(::link(roots.c_str(), tree.Lord(c.file).c_str()), 0);
    } else if (std::string(c.file) == "QUOXCFG.CFG") {
      ASSERT_NO_FATAL_FAILURE(Own(tree.ModuleDir(""), kGameUser, kGameGroup, 0755));
      WriteFileBytes(settings, kSettings);
      ASSERT_NO_FATAL_FAILURE(Own(settings, kGameUser, kGameGroup, 0664));
      options.env["QUOXCFG_FAULT"] = "chmod:1:EPERM";
    } else {
      options.env["QUOXCFG_FAULT"] = "chmod:1:EPERM";  // the module's directory is root's
    }
    const std::string lord_before = Listing(tree.Lord(""));
    const std::string module_before = Listing(tree.ModuleDir(""));

    PtySession session(options);
    EXPECT_EQ(RunToTheStop(session, c.command), 5);
    EXPECT_TRUE(session.ScreenContains(c.phrase)) << session.ScreenText();
    if (c.hard_link) {
      EXPECT_EQ(ReadFileBytes(roots), "root's own\r\n" + kEntryLines);
    }
    // An announcement comes after the rest of the install.
    if (c.command != Command::kInstallAnnouncing) {
      EXPECT_EQ(Listing(tree.Lord("")), lord_before);  // no copy or temporary left either
    }
    if (c.command == Command::kUninstall || std::string(c.file) == "QUOXCFG.CFG") {
      EXPECT_EQ(Listing(tree.ModuleDir("")), module_before);
    }
  }
}

// A link at the module list is followed when its owner is this user or the
// owner of the file it leads to; any other user's link could make root read
// or write a file of that user's choosing. Not followed, it leads nowhere:
// the list is not there (exit code 13), and nothing of the file is read.
TEST(ServerE2eTest, ALinkAtTheModuleListIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  SKIP_UNLESS_ROOT();
  struct Case {
    Command command;
    uid_t link_owner;
    uid_t target_owner;
    bool relative;
    bool followed;
  };
  const Case cases[] = {
      {Command::kInstall, kRoot, kGameUser, true, true},
      {Command::kUninstall, kRoot, kGameUser, false, true},
      {Command::kInstall, kGameUser, kGameUser, false, true},
      {Command::kInstall, kGameUser, kRoot, false, false},
      {Command::kUninstall, kGameUser, kRoot, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << NameOf(c.command) << ", link of " << c.link_owner << " to a file of "
                 << c.target_owner << (c.relative ? ", relative" : ", absolute"));
    InstallTree tree;
    ASSERT_NO_FATAL_FAILURE(LetOtherUsersIn(tree));
    const bool listed = c.command == Command::kUninstall;
    const std::string target = tree.Drive("SHARED/MODULES.LST");
    const std::string link = tree.Lord("3RDPARTY.DAT");
    const std::string before = listed ? kOtherModules + kEntryLines : kOtherModules;
    ASSERT_NO_FATAL_FAILURE(MakeFile(target, before, c.target_owner, c.target_owner, 0664, true));
    // A directory where the list's owner may replace it.
    ASSERT_NO_FATAL_FAILURE(Own(tree.Drive("SHARED"), c.target_owner, c.target_owner, 0755));
    const std::string link_text = c.relative ? "../SHARED/MODULES.LST" : target;
    ASSERT_EQ(::symlink(link_text.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const std::string maintenance = listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n";
    WriteFileBytes(tree.Lord("MAINT.BAT"), maintenance);
    if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
    const Attributes target_before = AttributesOf(target);

    PtyOptions options = tree.Options();
    if (!c.followed) options.argv.push_back(listed ? "uninstall" : "install");
    PtySession session(options);
    if (c.followed) {
      EXPECT_EQ(RunToTheEnd(session, c.command), 0) << session.ScreenText();
      EXPECT_EQ(ReadFileBytes(target), listed ? kOtherModules : kOtherModules + kEntryLines);
      EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")),
                listed ? "@ECHO OFF\r\n" : maintenance + "call quox.bat /M\r\n");
    } else {
      EXPECT_EQ(session.WaitExit(), 13) << session.ScreenText();
      EXPECT_TRUE(session.ScreenContains("3RDPARTY.DAT not found")) << session.ScreenText();
      EXPECT_FALSE(session.ScreenContains("SHARED")) << session.ScreenText();
      EXPECT_EQ(ReadFileBytes(target), before);
      EXPECT_EQ(ReadFileBytes(tree.Lord("MAINT.BAT")), maintenance);
    }
    const Attributes target_after = AttributesOf(target);
    EXPECT_EQ(target_after.owner_and_mode, target_before.owner_and_mode);
    EXPECT_EQ(target_after.acl, target_before.acl);
    EXPECT_EQ(target_after.note, target_before.note);
    EXPECT_EQ(fs::read_symlink(link).string(), link_text);  // still the same link
    EXPECT_EQ(OwnerOf(link), std::to_string(c.link_owner) + ":" + std::to_string(c.link_owner));
    EXPECT_EQ(NamesIn(tree.Drive("SHARED")), std::vector<std::string>{"MODULES.LST"});
    // An install that finds no list stops before it writes the launcher.
    const bool launcher = listed || c.followed;
    std::vector<std::string> names = {"3RDPARTY.DAT", "LORD.EXE", "MAINT.BAT"};
    if (launcher) names.push_back("QUOX.BAT");
    EXPECT_EQ(NamesIn(tree.Lord("")), names);
  }
}

// While another instance works in the LORD directory or the module's, a
// command changes nothing, says which directory is busy and goes back to the
// menu.
TEST(ServerE2eTest, ABusyDirectoryIsReportedAndNothingIsChanged) {
  SKIP_UNLESS_ROOT();
  for (Command command : {Command::kInstall, Command::kUninstall}) {
    for (bool lord_busy : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << NameOf(command) << (lord_busy ? ", LORD" : ", module") << " directory busy");
      InstallTree tree;
      const bool listed = command == Command::kUninstall;
      WriteFileBytes(tree.Lord("3RDPARTY.DAT"),
                     listed ? kOtherModules + kEntryLines : kOtherModules);
      WriteFileBytes(tree.Lord("MAINT.BAT"),
                     listed ? "@ECHO OFF\r\ncall quox.bat /M\r\n" : "@ECHO OFF\r\n");
      if (listed) WriteFileBytes(tree.Lord("QUOX.BAT"), kLauncher);
      const std::string before = Listing(tree.Drive(""));
      HeldDirectory other(lord_busy ? tree.Lord("") : tree.ModuleDir(""));
      ASSERT_TRUE(other.Held());

      PtySession session(tree.Options());
      ASSERT_TRUE(Await(session, "Current Directory is"));
      session.Type(listed ? "u" : "i");
      if (!listed) {
        ASSERT_TRUE(Await(session, "Directory : C:\\LORD\\"));
        session.Send(Key::kEnter);
      }
      ASSERT_TRUE(Await(session, "<MORE>"));
      EXPECT_TRUE(session.ScreenContains("BUSY!"));
      EXPECT_TRUE(session.ScreenContains(std::string("Another quoxcfg is working in ") +
                                         (lord_busy ? "C:\\LORD\\" : "C:\\DOORS\\QUOX\\") +
                                         " right now."))
          << session.ScreenText();
      EXPECT_EQ(Listing(tree.Drive("")), before);
      session.Type(" ");
      ASSERT_TRUE(session.WaitUntil([&] { return !session.ScreenContains("BUSY!"); }))
          << session.ScreenText();
      ASSERT_TRUE(Await(session, "Current Directory is"));
      session.Send(Key::kEsc);
      EXPECT_EQ(session.WaitExit(), 0);
      EXPECT_EQ(Listing(tree.Drive("")), before);
    }
  }
}

}  // namespace
}  // namespace e2e
