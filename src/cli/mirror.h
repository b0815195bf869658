// The dry run's copy of the host files a command may touch, laid out beneath
// a scratch directory exactly as on the host (drives, names, links,
// permission bits, owners where this user may set them), so that the
// command runs on it as it would on the host.
//
// The host's files belong to the game's user, who may plant links among
// them; the copy must never lead outside the scratch directory. So a link
// is copied as a link to the copy of what it names, resolved by its text
// alone within the copied tree (".." stops at "/"), and every directory,
// file and link of the copy is made beneath a directory this program holds
// open, one name at a time, never following a link. The host is read as the
// file layer reads it: beneath directories held open (dosfiles/host_dir.h),
// links on the way followed only under its link rule; what lies beyond a
// link it would not follow is not in the copy. What each watched file held
// is kept in the scratch directory too, so that the diffs compare the copies
// before and after the command and never read the host again.
#ifndef QUOXCFG_CLI_MIRROR_H_
#define QUOXCFG_CLI_MIRROR_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dosfiles/host_dir.h"

namespace cli {

// A name the command may touch, as the DOS side names it, its copy, and
// what that copy held before the command ran.
struct Watched {
  std::string dos_name;  // for the diff's header, in UTF-8
  std::string copy;
  // A file in the scratch directory with the copy's text from before the
  // command; "" when the copy was no regular file this user could read (not
  // there, a link to nothing, a file that could not be read).
  std::string before;
};

// Whether a path of the copy leads to a regular file this user can read.
bool IsReadableCopy(const std::string& copy);

class Mirror {
 public:
  Mirror() = default;
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // Makes the copy's root, `scratch`/host, in the scratch directory this
  // program has just made. False (with `error` set) when it cannot.
  bool Open(const std::string& scratch);
  // The host path under which the copy's "/" lies.
  const std::string& prefix() const { return prefix_; }

  // Copies the entries of the host directory `dir`, held open, whose names
  // are, without regard to case, the wanted file names.
  bool AddNames(const dosfiles::HostDir& dir, const std::vector<std::string>& names);
  // Every drive root and the working directory exist in the copy, so that a
  // name resolves there as on the host.
  bool AddRoots();
  // Keeps what each watched copy holds, before the command runs.
  bool KeepBefore();
  // Gives the copied directories their own permission bits.
  void Seal();
  const std::vector<Watched>& watched() const { return watched_; }
  // The regular files the command made in the watched directories.
  std::vector<Watched> Created() const;

  std::string error;

 private:
  // A directory whose new entries count as files the command created.
  struct WatchedDirectory {
    std::string dos_dir;  // ends in a backslash, UTF-8
    std::string copy;
    std::set<std::string> before;
  };

  std::string CopyOf(const std::string& real) const { return prefix_ + real; }
  int MirrorDirectory(const std::string& real);
  bool CopyEntry(const std::string& real, int depth);
  bool CopyEntryAt(const dosfiles::HostPlace& place, const std::string& real, int depth);
  bool CopyFile(const dosfiles::HostPlace& place, const std::string& real);
  bool CopyLink(const dosfiles::HostPlace& place, const std::string& real, int depth);
  bool Fail(const std::string& what, const std::string& path);

  int root_ = -1;    // the copy's "/", held open
  int before_ = -1;  // the directory of the watched copies' texts from before
  std::string prefix_;
  std::string before_dir_;
  std::vector<Watched> watched_;
  std::vector<WatchedDirectory> directories_;
  std::set<std::string> copied_;
  // Directories sealed at the end: host path, mode.
  std::vector<std::pair<std::string, mode_t>> modes_later_;
};

}  // namespace cli

#endif  // QUOXCFG_CLI_MIRROR_H_
