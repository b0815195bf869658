// A fresh directory per test, removed with everything in it afterwards.
#ifndef QUOXCFG_TESTS_SUPPORT_TEMP_DIR_H_
#define QUOXCFG_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace testing_support {

class ScopedTempDir {
 public:
  ScopedTempDir();   // creates it under $TMPDIR (or /tmp)
  ~ScopedTempDir();  // removes it, making read-only parts writable first
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Path(const std::string& relative) const;

 private:
  std::string path_;
};

// Keeps the working directory it found and goes back to it at the end, so
// a test may work anywhere for a while.
class ScopedWorkingDirectory {
 public:
  ScopedWorkingDirectory();
  explicit ScopedWorkingDirectory(const std::string& path) : ScopedWorkingDirectory() {
    ChangeTo(path);
  }
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  // Changes to `path`; false (and a test failure) when it cannot.
  bool ChangeTo(const std::string& path);

 private:
  std::string saved_;
};

// Whole-file helpers; paths are host paths.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
// The names of a directory's entries, sorted.
std::vector<std::string> NamesIn(const std::string& dir);

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_TEMP_DIR_H_
