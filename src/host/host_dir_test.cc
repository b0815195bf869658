/*
 * Walks to a directory, changes the tree, walks to the same path again, and compares what the
 * second walk holds with what the path now names. Identity is judged by inode number, taken from
 * the path with lstat and from the held descriptor with fstat. Two tables drive the cases: tree
 * changes with the DOS error expected after each, and parent modes and owners with whether a swap
 * beneath them is noticed. The table tests give directories to another user, so they skip
 * themselves unless run as root.
 */
#include "host/host_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"

namespace host {
namespace {

using testing_support::ScopedTempDir;

// Ownership is set by number, so no account with this id has to exist.
constexpr uid_t kOtherUser = 4321;

// lstat, so a link at the path gives the link's own inode and not its target's; 0 stands for a
// failed call.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

ino_t InodeHeld(const HostDir& dir) {
  struct stat st;
  return ::fstat(dir.fd(), &st) == 0 ? st.st_ino : 0;
}

TEST(HostDirTest, ADirectoryWalkedToAgainIsTheOneHeld) {
  ScopedTempDir temp;
  ASSERT_EQ(::mkdir(temp.Path("P").c_str(), 0755), 0);
  HostDir first, again;
  ASSERT_FALSE(OpenHostDirectory(temp.Path("P"), &first));
  ASSERT_FALSE(OpenHostDirectory(temp.Path("P"), &again));
  // `first` is still open here, so a second open of P would have got another number: equal numbers
  // mean that the descriptor is shared.
  EXPECT_EQ(first.fd(), again.fd());
}

// Between two walks to P/D the tree, another user's, changes; the second
// walk must end as a first walk on the changed tree ends: at the directory
// now there, or refused, never at the one held from before.
struct Change {
  const char* label;
  void (*make)(const ScopedTempDir& temp);
  int dos_error;  // 0: the walk ends at what is at P/D now
};

void Swap(const std::string& a, const std::string& b) {
  // RENAME_EXCHANGE swaps two existing names in one step. Nothing is removed, so the directory
  // held from before lives on under the other name.
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
}

// A link of another user's at `at`, to a directory of root's.
void ForeignLinkTo(const ScopedTempDir& temp, const std::string& at) {
  ASSERT_EQ(::mkdir(temp.Path("ROOTS").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(temp.Path("ROOTS/D").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(temp.Path("ROOTS").c_str(), temp.Path("LINK").c_str()), 0);
  // lchown gives away the link itself; chown would follow it and change ROOTS, which has to stay
  // root's.
  ASSERT_EQ(::lchown(temp.Path("LINK").c_str(), kOtherUser, kOtherUser), 0);
  Swap(at, temp.Path("LINK"));
}

const Change kChanges[] = {
    {"D swapped with another directory",
     [](const ScopedTempDir& temp) {
       ASSERT_EQ(::mkdir(temp.Path("P/E").c_str(), 0755), 0);
       Swap(temp.Path("P/D"), temp.Path("P/E"));
     },
     0},
    {"P swapped with another directory holding a D",
     [](const ScopedTempDir& temp) {
       ASSERT_EQ(::mkdir(temp.Path("Q").c_str(), 0755), 0);
       ASSERT_EQ(::mkdir(temp.Path("Q/D").c_str(), 0755), 0);
       Swap(temp.Path("P"), temp.Path("Q"));
     },
     0},
    {"D removed", [](const ScopedTempDir& temp) { ::rmdir(temp.Path("P/D").c_str()); }, 3},
    {"D made a file",
     [](const ScopedTempDir& temp) {
       ::rmdir(temp.Path("P/D").c_str());
       FILE* file = std::fopen(temp.Path("P/D").c_str(), "w");
       std::fclose(file);
     },
     3},
    {"D swapped with another user's link to root's directory",
     [](const ScopedTempDir& temp) { ForeignLinkTo(temp, temp.Path("P/D")); }, 5},
    {"P swapped with another user's link to root's directory",
     [](const ScopedTempDir& temp) { ForeignLinkTo(temp, temp.Path("P")); }, 5},
};

TEST(HostDirTest, ADirectoryChangedBetweenTwoWalksEndsTheSecondAsAFirstWalk) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.label);
    ScopedTempDir temp;
    ASSERT_EQ(::mkdir(temp.Path("P").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Path("P/D").c_str(), 0755), 0);
    for (const char* name : {"", "P", "P/D"})
      ASSERT_EQ(::lchown(temp.Path(name).c_str(), kOtherUser, kOtherUser), 0);
    HostDir held;
    ASSERT_FALSE(OpenHostDirectory(temp.Path("P/D"), &held));
    change.make(temp);
    HostDir again;
    const Failure failure = OpenHostDirectory(temp.Path("P/D"), &again);
    EXPECT_EQ(failure.dos_error, change.dos_error);
    if (change.dos_error == 0) {
      EXPECT_EQ(InodeHeld(again), InodeOf(temp.Path("P/D")));
      // `held` is still open, so its inode number cannot have passed to a new directory: different
      // numbers mean different directories.
      EXPECT_NE(InodeHeld(again), InodeHeld(held));
    }
  }
}

// A held directory is used again without a look only where no user but
// root and this one can change its name: everywhere else a swap is seen.
struct Parent {
  const char* label;
  mode_t mode;
  uid_t owner;
  uid_t child_owner;
  bool swap_seen;
};

const Parent kParents[] = {
    {"root's, 0755", 0755, 0, 0, false},
    {"root's, group may write", 0775, 0, 0, true},
    {"root's, others may write", 0757, 0, 0, true},
    {"another user's, 0755", 0755, kOtherUser, 0, true},
    {"root's and sticky, the entry root's", 01777, 0, 0, false},
    {"root's and sticky, the entry another user's", 01777, 0, kOtherUser, true},
};

TEST(HostDirTest, AHeldDirectoryIsLookedAtAgainWhereAnotherUserCanChangeItsName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tree belongs to another user (chown)";
  for (const Parent& parent : kParents) {
    SCOPED_TRACE(parent.label);
    ScopedTempDir temp;
    ASSERT_EQ(::mkdir(temp.Path("P").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Path("P/D").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.Path("P/E").c_str(), 0755), 0);
    ASSERT_EQ(::lchown(temp.Path("P").c_str(), parent.owner, parent.owner), 0);
    // mkdir's mode is cut by the umask (0775 under umask 022 gives 0755), so the exact bits are
    // set with chmod.
    ASSERT_EQ(::chmod(temp.Path("P").c_str(), parent.mode), 0);
    ASSERT_EQ(::lchown(temp.Path("P/D").c_str(), parent.child_owner, parent.child_owner), 0);
    HostDir held;
    ASSERT_FALSE(OpenHostDirectory(temp.Path("P/D"), &held));
    Swap(temp.Path("P/D"), temp.Path("P/E"));
    HostDir again;
    ASSERT_FALSE(OpenHostDirectory(temp.Path("P/D"), &again));
    // After the swap P/D names what was made as P/E. Under a parent of root's at 0755 the second
    // walk is expected to hold the old D still, so the inodes differ and swap_seen is false; at
    // 0775 it must look again and hold the new one.
    EXPECT_EQ(InodeHeld(again) == InodeOf(temp.Path("P/D")), parent.swap_seen);
  }
}

}  // namespace
}  // namespace host
