// Where DOS stands as a batch file runs, as far as the check can tell: the
// current drive, the current directory of each drive (DOS keeps one per
// drive, and a batch file inherits them all and leaves them changed), the
// PATH, and which %N holds the argument the set-up gave. What the check has
// not seen set is unknown; a name that depends on something unknown has no
// absolute form, and the check says so instead of guessing.
#ifndef QUOXCFG_SETUPCHECK_SHELL_STATE_H_
#define QUOXCFG_SETUPCHECK_SHELL_STATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setupcheck {

// A DOS name made absolute: "C:\LORD\QUOX.BAT", with . and .. taken away
// (never above the root) and every \ or / one \; the names as typed.
struct Absolute {
  enum Result {
    kKnown,
    kUnknown,  // it depends on a drive or directory not known: `why` says which
    kNoName,   // DOS takes it for no name (a drive that is no letter)
  };
  Result result = kKnown;
  std::string name;
  std::string why;
};

class ShellState {
 public:
  static constexpr int kNoArgument = -1;
  static constexpr int kUnknownArgument = -2;

  // Nothing known.
  ShellState() = default;
  // In `directory`, an absolute DOS directory ("C:\LORD" or "C:\LORD\"),
  // on its drive; the other drives' directories unknown.
  static ShellState In(std::string_view directory);

  Absolute AbsoluteOf(std::string_view name) const;
  // The current directory ("C:\LORD", "C:\"), or why it is not known.
  Absolute Current() const { return AbsoluteOf("."); }

  // 'A' to 'Z', 0 when unknown.
  char drive() const { return drive_; }
  void ChangeDrive(char letter);
  // DOS changed to the directory `absolute` (a known absolute form) of its drive.
  void ChangeDirectory(std::string_view absolute);
  void ForgetDrive() { drive_ = 0; }
  void ForgetDirectory(char letter);  // 0: of the current drive, whichever it is
  void ForgetDirectories();

  const std::optional<std::string>& path() const { return path_; }
  void SetPath(std::optional<std::string> path) { path_ = std::move(path); }
  int argument() const { return argument_; }
  void SetArgument(int argument) { argument_ = argument; }

  // Keeps what this state and `other` agree on; the rest becomes unknown.
  void Merge(const ShellState& other);
  // The same for every state that knows the same: a key for the states a
  // batch file was followed from.
  std::string Key() const;
  bool operator==(const ShellState& other) const = default;

 private:
  const std::string* DirectoryOf(char letter) const;

  char drive_ = 0;
  // The known directories below each drive's root ("DOORS\QUOX", "" for the
  // root itself), by letter, sorted.
  std::vector<std::pair<char, std::string>> dirs_;
  std::optional<std::string> path_;
  int argument_ = kNoArgument;
};

// True for the letters DOS has drives for, in either case.
bool IsDriveLetter(char c);

// A key for an absolute DOS name: the same for every spelling DOS takes
// for the same name (case, / for \).
std::string NameKey(std::string_view absolute);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_SHELL_STATE_H_
