/*
 * Checks how the directory for a terminal type's entry is chosen, and which formats count as
 * taking numbers alone. The first test builds small databases on disk with chosen owners and names
 * them in a DatabaseSearch, so the process's own environment plays no part. The second only parses
 * strings and needs no files.
 */
#include "console/terminal_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/terminfo.h"
#include "temp_dir.h"

namespace console {
namespace {

using testing_support::MakeDirs;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// Both differ from 0, because root's ownership is accepted for every user.
constexpr uid_t kUser = 4321;
constexpr uid_t kOther = 4322;

// A directory with an entry "xterm" in it, of `owner`.
std::string DatabaseOf(const ScopedTempDir& tmp, const std::string& name, uid_t owner) {
  const std::string dir = tmp.Path(name);
  MakeDirs(dir + "/x");
  WriteFileBytes(dir + "/x/xterm", "entry");
  // Ownership is checked on the directory and on the entry, so both go to `owner`.
  for (const std::string& path : {dir, dir + "/x", dir + "/x/xterm"}) {
    EXPECT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  }
  return dir;
}

TEST(TerminalDatabaseTest, TheSystemsDirectoryAloneWhereAnotherCouldPutAnEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the entries belong to other users";
  ScopedTempDir tmp;
  const std::string system = DatabaseOf(tmp, "system", 0);
  const std::string own = DatabaseOf(tmp, "own", kUser);
  const std::string other = DatabaseOf(tmp, "other", kOther);
  MakeDirs(tmp.Path("home"));
  const std::string home_of_other = tmp.Path("home");
  // Only .terminfo and what lies below it change hands; home itself is not checked.
  DatabaseOf(tmp, "home/.terminfo", kOther);
  struct Row {
    const char* what;
    DatabaseSearch search;
    std::optional<std::string> want;
  };
  // In own::other the empty element is skipped: own passes, then other fails, and the answer is
  // the system's directory.
  const Row rows[] = {
      {"a user's own $TERMINFO", {own, "", "", kUser, {system}}, std::nullopt},
      {"another user's $TERMINFO", {other, "", "", kUser, {system}}, system},
      {"another user's ~/.terminfo", {"", home_of_other, "", kUser, {system}}, system},
      {"another user's $TERMINFO_DIRS", {"", "", own + "::" + other, kUser, {system}}, system},
      {"root with its own $TERMINFO", {own, "", "", 0, {system}}, system},
      {"root with nothing but the system's", {"", "", "", 0, {system}}, std::nullopt},
      {"no system directory holds it", {other, "", "", kUser, {tmp.Path("none")}}, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TrustedDirectoryFor("xterm", row.search), row.want) << row.what;
  }
  // A name that is a path is no entry the library looks up.
  EXPECT_EQ(TrustedDirectoryFor("../x/xterm", rows[1].search), std::nullopt);
}

TEST(TerminalDatabaseTest, FormatsThatReadAStringParameterAreRefused) {
  struct Row {
    const char* format;
    bool numbers_only;
  };
  // In %%s the s is plain text, and in %'s' it is a skipped constant; in %:-10s the colon, flag
  // and width are stepped over to reach the s.
  const Row rows[] = {
      {"\x1b[%i%p1%d;%p2%dH", true},
      {"\x1b[%p1%dG", true},
      {"%p1%c\x1b[%p2%{1}%-%db", true},
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%;m", true},
      {"%p1%'s'%=%t1%;", true},
      {"%%s", true},
      {"%p1%02d", true},
      {"%p1%s", false},
      {"%p1%:-10s", false},
      {"%p1%l%d", false},
      {"%p2% s", false},
      {"%p1%#10.3s", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(terminfo::TakesNumbersOnly(row.format), row.numbers_only) << row.format;
  }
}

}  // namespace
}  // namespace console
