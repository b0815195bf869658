// Where a write to a host file really goes, and what the file written must
// keep. The game's files belong to the game's user while the operator may
// run this program as root, so every file that is replaced or appended to is
// first looked at here:
//   - a symbolic link is followed to its target, which is written in its own
//     directory (the link stays), but only when the link belongs to the
//     running user or to the owner of its target, and only to a regular file;
//   - a file without a write bit, or one the running user may not write, is
//     read-only, as DOS's read-only attribute: it is not written;
//   - a replacement takes the old file's owner, group, permission bits, ACL
//     and extended attributes (the owner first, since a change of owner
//     clears setuid; setuid and setgid go when the owner cannot be kept);
//   - a file created anew gets mode 0666 less the umask and, under root, the
//     owner and group of its directory.
// Functions return 0 or a DOS error number. Those that refuse for a reason
// of their own leave a phrase for it (TakeRefusal) that the text-file layer
// puts after the file's DOS name in the pending error's sentence.
#ifndef QUOXCFG_DOSFILES_WRITE_TARGET_H_
#define QUOXCFG_DOSFILES_WRITE_TARGET_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace dosfiles {

struct WriteTarget {
  std::string path;     // host path of the file that is written
  bool exists = false;  // false: a new file is made at `path`
  struct stat st {};    // of the existing file
};

// Follows `host_path` through symbolic links under the link rule. A name
// that does not exist (and is no link) is a new file at that path. Refuses
// (5) a link of another user, a link to nothing or to no regular file, a
// loop, anything but a regular file, and a read-only file.
int FindWriteTarget(const std::string& host_path, WriteTarget* target);

// True when the file counts as read-only: no write bit at all, or the
// running user may not write it.
bool IsReadOnly(const struct stat& st, const std::string& host_path);

// Gives the open file `fd` (the replacement) the owner, group, mode, ACL and
// extended attributes of the file at `host_path`, whose status is
// `original`. An owner or group that cannot be kept is not an error (setuid
// and setgid are then dropped); an attribute that cannot be kept is (5).
int KeepAttributes(int fd, const std::string& host_path, const struct stat& original);

// The mode a new file is created with; the kernel takes off the umask.
inline constexpr mode_t kNewFileMode = 0666;
// The mode a temporary that will replace `target` is created with: never
// more open than the file it replaces, whose text it may hold before it has
// that file's permissions.
inline mode_t TemporaryModeFor(const struct stat& target) { return target.st_mode & 0777; }

// Under root, gives the new file `fd` the owner and group of `directory`,
// so that the game's user keeps its files. Does nothing for other users.
void OwnLikeDirectory(int fd, const std::string& directory);

// The phrase of the last refusal ("is read-only ..."), cleared.
std::string TakeRefusal();
// Leaves `phrase` for TakeRefusal and returns `dos_error`.
int Refuse(int dos_error, std::string phrase);

// The directory part of a host path ("/" for a name in the root).
std::string HostDirectoryOf(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_WRITE_TARGET_H_
