// The users of a multi-user server, for tests that run the real binary as
// root on files of the game's user and as other users (setpriv): numeric
// ids that need no passwd entry, and the owners, modes and listings of the
// trees the tests look at.
#ifndef QUOXCFG_TESTS_E2E_GAME_USERS_H_
#define QUOXCFG_TESTS_E2E_GAME_USERS_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install_tree.h"

namespace e2e {

inline constexpr uid_t kRoot = 0;
inline constexpr uid_t kGameUser = 4321;  // owns the game's files; group 4321 too
inline constexpr gid_t kGameGroup = 4321;
inline constexpr gid_t kSysopGroup = 4322;  // a group that may write the game's files
inline constexpr uid_t kSysop = 4333;       // another user, in kSysopGroup or not

#define SKIP_UNLESS_ROOT()                                             \
  if (::geteuid() != 0)                                                \
  GTEST_SKIP() << "needs root: it makes files of other users (chown) " \
                  "and runs the program as them (setpriv)"

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Standard output of a shell command; its exit status in *status.
inline std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  *status = ::pclose(pipe);
  return out;
}

inline std::string OwnerAndMode(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %04o", static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

inline std::string OwnerAndMode(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "<missing " + path + ">";
  return OwnerAndMode(st);
}

inline std::string OwnerAndMode(uid_t uid, gid_t gid, mode_t mode) {
  struct stat st {};
  st.st_uid = uid;
  st.st_gid = gid;
  st.st_mode = mode;
  return OwnerAndMode(st);
}

inline std::string OwnerOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "<missing " + path + ">";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

inline void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// mkdtemp makes the tree's root 0700: other users must be able to reach the
// program and the files.
inline void LetOtherUsersIn(const InstallTree& tree) {
  for (const std::string& dir :
       {tree.Drive(".."), tree.Drive(""), tree.Drive("DOORS"), tree.Lord(""), tree.ModuleDir("")}) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
  }
}

// The program run as another user, with exactly the groups given.
inline PtyOptions AsUser(PtyOptions options, uid_t uid, const std::string& groups) {
  std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(uid),
                                   "--regid=" + std::to_string(uid),
                                   groups.empty() ? "--clear-groups" : "--groups=" + groups, "--"};
  argv.insert(argv.end(), options.argv.begin(), options.argv.end());
  options.argv = std::move(argv);
  return options;
}

// Everything under a directory: each entry's type, owner, mode and (for
// small files) text, in name order. Two equal listings mean nothing changed.
inline std::string Listing(const std::string& root) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    const std::string path = entry.path().string();
    std::string line = std::filesystem::relative(entry.path(), root).string() + " ";
    if (::lstat(path.c_str(), &st) != 0) {
      line += "<gone>";
    } else if (S_ISLNK(st.st_mode)) {
      line += "link " + OwnerAndMode(st) + " -> " +
              std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      line += "dir " + OwnerAndMode(st);
    } else {
      line += "file " + OwnerAndMode(st) + " " + std::to_string(st.st_size) + " bytes";
      if (st.st_size <= 4096) line += ": " + testing_support::ReadFileBytes(path);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_GAME_USERS_H_
