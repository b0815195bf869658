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
// file layer reads it: beneath directories held open (host/host_dir.h),
// a link followed only under its link rule. A file is read only when it is a
// regular file on a file system of files (no FIFO, device, socket, nor a
// file of /proc or /sys, is ever opened), reached by links that rule lets
// the program follow, and what is read is what was looked at. Where one of
// these does not hold, the copy holds a stand-in that gives the command the
// same answer and holds nothing of the host's: a FIFO for what is no
// regular file, an empty file of the same owner and no permissions behind a
// link that may not be followed (or, under root, a file of another's with
// other names in a directory of the game's).
//
// Files are copied as sparse as they are, and nothing is copied twice: what
// a watched copy held before the command is read from the copy itself,
// kept open (a replacement renames another file over it, an append adds to
// it), with its end kept aside, which an append may change in place.
#ifndef QUOXCFG_CLI_MIRROR_H_
#define QUOXCFG_CLI_MIRROR_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/text_source.h"
#include "host/host_dir.h"
#include "runtime/failure.h"

namespace cli {

// A name the command may touch, as the DOS side names it, and its copy.
struct Watched {
  std::string dos_name;   // for the diff, as messages show it
  std::string host_path;  // the name on the host
  std::string copy;
  // What the name held must not be shown: it lies behind a link that may
  // not be followed, or is no file that may be read.
  bool hidden = false;
  off_t size = 0;  // of the file copied for it, when there is one
  // Before the command ran: whether its copy led to a regular file, that
  // file's status, and (unless hidden) its text.
  bool existed = false;
  struct stat looked {};
  TextSource before;
};

// The regular file a path of the copy leads to, open for reading; -1 when it
// leads to none. The copy is this program's own: no other user can change
// what its names lead to.
int OpenCopyForReading(const std::string& copy, struct stat* st);

// Every call below that can fail returns the failure of the host call that
// failed: what was being done (`action`: "make the directory", "copy", ...)
// to which host path of the copy or of the host (`host_path`), and the
// host's error. Empty on success.
class Mirror {
 public:
  Mirror() = default;
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // Makes the copy's root, `scratch`/host, in the scratch directory this
  // program has just made.
  runtime::Failure Open(const std::string& scratch);
  // The host path under which the copy's "/" lies.
  const std::string& prefix() const { return prefix_; }

  // Lays out the entries of the host directory `dir`, held open, whose names
  // are, without regard to case, the wanted file names: directories and
  // links at once, files when CopyFiles runs.
  runtime::Failure AddNames(const host::HostDir& dir, const std::vector<std::string>& names);
  // Every drive root and the working directory exist in the copy, so that a
  // name resolves there as on the host.
  runtime::Failure AddRoots();
  // The bytes the files' copies take on a disk (their blocks in use on the
  // host, and a block for each name).
  uint64_t BytesToCopy() const;
  // Copies the files laid out.
  runtime::Failure CopyFiles();
  // Notes what each watched copy holds, before the command runs.
  runtime::Failure KeepBefore();
  // Gives the copied directories their own permission bits.
  runtime::Failure Seal();
  std::vector<Watched>& watched() { return watched_; }
  // The regular files the command made in the watched directories.
  runtime::Failure Created(std::vector<Watched>* created) const;

 private:
  // A directory whose new entries count as files the command created.
  struct WatchedDirectory {
    std::string dos_dir;  // ends in a backslash, as messages show it
    std::string real;
    std::set<std::string> before;
  };
  // A file to copy: its host entry as looked at, held open (O_PATH) when
  // its bytes are to be copied.
  struct PendingFile {
    host::HostPlace place;
    int held = -1;
    bool stand_in_fifo = false;  // no regular file: a FIFO stands in
    // Root's view of a file with other names, not its directory owner's: it
    // stands in with its mode and another name, so that the command meets
    // it as on the host.
    bool foreign_hard_link = false;
  };
  // What a name of the copy leads to: a file whose text may be shown, and
  // how long it is, or one whose text may not.
  enum class Reach { kNothing, kFile, kHidden };
  struct Reached {
    Reach kind = Reach::kNothing;
    off_t size = 0;
  };

  std::string CopyOf(const std::string& real) const { return prefix_ + real; }
  runtime::Failure MirrorDirectory(const std::string& real, host::HostDir* dir);
  runtime::Failure CopyEntry(const std::string& real, int depth, std::vector<uid_t> owners,
                             Reached* reached);
  runtime::Failure CopyEntryAt(const host::HostPlace& place, const std::string& real, int depth,
                               std::vector<uid_t> owners, Reached* reached);
  void PlanFile(const host::HostPlace& place, const std::string& real,
                const std::vector<uid_t>& owners, Reached* reached);
  runtime::Failure CopyLink(const host::HostPlace& place, const std::string& real, int depth,
                            std::vector<uid_t> owners, Reached* reached);
  runtime::Failure CopyFile(const std::string& real, const PendingFile& file);
  runtime::Failure CopyInto(int out, const PendingFile& file, const std::string& real);
  runtime::Failure MakeStandInFifo(const std::string& real, const PendingFile& file);
  runtime::Failure KeepDirectory(const host::HostDir& dir, const host::HostDir& copy_dir);
  runtime::Failure KeepBeforeOf(Watched* file);
  // The failure of the host call that has just failed (errno).
  static runtime::Failure Fail(const std::string& action, const std::string& path);

  host::HostDir root_;   // the copy's "/"
  host::HostDir names_;  // where a stand-in's other names go
  std::string prefix_;
  std::vector<Watched> watched_;
  std::vector<WatchedDirectory> directories_;
  std::set<std::string> visited_;  // host paths laid out, links followed
  std::map<std::string, PendingFile> files_;
  // Directories sealed at the end: host path, mode.
  std::vector<std::pair<std::string, mode_t>> modes_later_;
};

}  // namespace cli

#endif  // QUOXCFG_CLI_MIRROR_H_
