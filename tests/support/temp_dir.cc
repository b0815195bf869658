/*
 * Gives tests a directory of their own, a way to restore the working directory, and whole-file
 * helpers. The constructors throw when their setup fails, while the destructors avoid throwing:
 * one ignores errors as it cleans up, the other reports a test failure.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quoxcfg-test-XXXXXX";
  // mkdtemp replaces the X's in the string's own buffer, so `pattern` holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Runs before the increment that enters a directory, so one without permissions can be opened
    // by then. Links are skipped because chmod would change their target, perhaps outside the
    // tree.
    if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ec);
}

ScopedWorkingDirectory::ScopedWorkingDirectory() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
  saved_ = cwd;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
}

bool ScopedWorkingDirectory::ChangeTo(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  ADD_FAILURE() << "cannot change to " << path;
  return false;
}

std::string ScopedTempDir::Path(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A marker instead of an exception: a comparison with the expected bytes then fails and shows
  // the path.
  if (!in) return "<missing file " + path + ">";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open also leaves the stream in a failed state, so this one test covers it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
