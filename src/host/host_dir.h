// Host directories held open, and the entries reached beneath them. The
// game's user owns the LORD tree and may rename, swap or link anything in
// it while this program runs, perhaps as root; so the program never hands
// the kernel a path to resolve in that tree. It opens directories one name
// at a time from "/", and checks and then uses every entry through the same
// descriptor: what was checked is what is used, whatever is renamed
// meanwhile. The directories opened are kept for the run, and one is used
// again only while its name, checked anew each time, still holds it.
//
// Symbolic links on the way are followed only when they belong to root,
// to the running user or to the owner of what they lead to: a link that
// another user planted could otherwise lead this program's rights into a
// directory or a file of someone else's choosing.
//
// Functions return the failure (runtime/failure.h), empty on success.
#ifndef QUOXCFG_HOST_HOST_DIR_H_
#define QUOXCFG_HOST_HOST_DIR_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"

namespace host {

// A directory held open (O_PATH). Copies share the descriptor, which is
// closed with the last of them.
class HostDir {
 public:
  HostDir() = default;
  // Takes over `fd`, a directory reached as `path`.
  HostDir(int fd, std::string path);

  bool valid() const { return fd_ != nullptr; }
  int fd() const;
  // The host path it was reached by: for messages and the fault seam only.
  const std::string& path() const { return path_; }
  // The host path of an entry of it.
  std::string PathOf(std::string_view name) const;

 private:
  friend Failure FileSystemOf(const HostDir& dir, long* type, dev_t* device);
  friend int ListHeldDirectory(const HostDir& dir, std::vector<std::string>* names);
  struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
    // The file system it lies on, once asked: it cannot change.
    mutable bool file_system_known = false;
    mutable long file_system_type = 0;
    mutable dev_t device = 0;
    // Opened for reading at its first listing, read again from its start
    // at each later one.
    mutable int list_fd = -1;
  };
  std::shared_ptr<const Descriptor> fd_;
  std::string path_;
};

// The type of the file system `dir` lies on (statfs's f_type) and its
// device, asked once for each directory held.
Failure FileSystemOf(const HostDir& dir, long* type, dev_t* device);

// The names in `dir` now, as host::ListDirectory gives them, through one
// descriptor for reading kept with it for the run.
int ListHeldDirectory(const HostDir& dir, std::vector<std::string>* names);

// An entry of a held directory: the directory, the entry's host name in it
// and, when it exists, its status as lstat gave it (a link is a link). An
// empty name stands for the directory itself.
struct HostPlace {
  HostDir dir;
  std::string name;
  bool exists = false;
  struct stat st {};

  std::string path() const { return name.empty() ? dir.path() : dir.PathOf(name); }
};

// Opens the absolute host directory `path`, component by component from
// "/", following links under the link rule. 3 when a component is missing,
// not a directory, or a loop of links; 5 for a link that is not followed.
Failure OpenHostDirectory(const std::string& path, HostDir* dir);

// The path of the held directory with every link resolved, as the kernel
// keeps it; "" when it cannot be had.
std::string RealPathOf(const HostDir& dir);

// Opens the directory `name` of `parent`, as OpenHostDirectory does one
// component.
Failure OpenChildDirectory(const HostDir& parent, const std::string& name, HostDir* child);
// The same for an entry LookAt has just found: its status is the check
// that the name holds the directory, so none is made again.
Failure OpenChildDirectory(const HostPlace& entry, HostDir* child);

// The directory `name` of `parent`, when one is held whose name there only
// root and this user can change: it is the one a walk would reach, so no
// call is made. False when there is none.
bool HeldFixedChild(const HostDir& parent, const std::string& name, HostDir* child);

// The status of the entry `name` of `dir`, a link not followed. 0 (with
// place->exists false when there is no such entry), or the DOS error of the
// failed call.
Failure LookAt(const HostDir& dir, const std::string& name, HostPlace* place);

// The place a link leads to, link after link: the entry at the end of the
// chain, which may not exist. *trusted tells whether every link of the
// chain belongs to root, the running user or the owner of that entry.
// 5 (with a phrase) for a loop; 3 for a missing directory on the way.
Failure FollowLinks(const HostPlace& link, HostPlace* end, bool* trusted);

// Whether a link of `link_owner` that leads to something of `target_owner`
// may be followed by this program.
bool LinkMayBeFollowed(uid_t link_owner, uid_t target_owner);

// FollowLinks under the link rule, for a read as for a write: a chain with a
// link that may not be followed is refused (5), and what it leads to is
// not examined any further.
Failure FollowTrustedLinks(const HostPlace& link, HostPlace* end);

// Whether the entry `name` of `dir` is the file `file` (its device and
// inode): false when it is another, or its status cannot be had.
bool NameHolds(const HostDir& dir, const std::string& name, const struct stat& file);

// Removes the files `files` of this program's (device and inode) from
// `dir`: under `names`, or, when another user has renamed them meanwhile,
// under whatever names they have there now, until no name of the directory
// holds one; an entry found to hold another file stays.
void RemoveOwnFiles(const HostDir& dir, std::vector<std::string> names,
                    const std::vector<struct stat>& files);

// Opens the regular file at `place` (not a link) with `flags` (O_PATH
// too). Only what `place`'s status shows to be a regular file, outside the
// kernel's own file systems (/proc, /sys, ...), is opened: a FIFO, a
// device, a socket or a file of the kernel's is never opened, not even
// without blocking, since opening some has effects of its own. What is
// opened has the device, inode and owner of that status. 2 when the place
// does not exist; 5 when it is no such file, or was swapped.
Failure OpenPlace(const HostPlace& place, int flags, int* fd);

}  // namespace host

#endif  // QUOXCFG_HOST_HOST_DIR_H_
