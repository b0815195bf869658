// Where a batch file stands as DOS runs it: the current drive and the
// current directory of every drive, as far as the check can tell. DOS keeps
// a current directory per drive, and a batch file started by another
// inherits them all; what the check has not seen set is unknown, and a name
// that depends on something unknown has no absolute form: the check then
// leaves it alone rather than guess.
#ifndef QUOXCFG_SETUPCHECK_DOS_PLACE_H_
#define QUOXCFG_SETUPCHECK_DOS_PLACE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace setupcheck {

class Place {
 public:
  // Nothing known.
  Place() = default;
  // In `directory`, an absolute DOS directory ("C:\LORD" or "C:\LORD\"),
  // on its drive; the other drives' directories unknown.
  static Place In(std::string_view directory);

  // The absolute form of a DOS name typed here ("C:\LORD\QUOX.BAT" for
  // QUOX.BAT in C:\LORD), with . and .. taken away (never above the
  // root); nullopt when it depends on a drive or directory not known.
  std::optional<std::string> Absolute(std::string_view name) const;
  // The current directory, absolute ("C:\LORD", "C:\"); nullopt when unknown.
  std::optional<std::string> Current() const;

  // DOS changes to the drive `letter` (upper case).
  void ChangeDrive(char letter);
  // A CD to `directory` (an absolute form) succeeded: the current directory
  // of its drive.
  void ChangeDirectory(const std::string& directory);
  // What a line the check cannot follow may have changed: everything, or
  // the directory of one drive (0: of the current drive, whichever it is).
  void Forget();
  void ForgetDirectory(char letter);

  char drive() const { return drive_; }
  bool operator==(const Place& other) const = default;

 private:
  char drive_ = 0;  // 0 when unknown
  // Each drive's current directory below its root, "" for the root itself
  // ("DOORS\QUOX"); nullopt when unknown.
  std::array<std::optional<std::string>, 26> dirs_;
};

// A key for an absolute DOS name: the same for every spelling DOS takes
// for the same name (case, / for \).
std::string NameKey(std::string_view absolute);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_DOS_PLACE_H_
