// Where a write to a host file really goes, and what the file written must
// keep. The game's files belong to the game's user while the operator may
// run this program as root, so every file that is replaced or appended to is
// first checked here:
//   - a symbolic link is followed to its target, which is written in its own
//     directory (the link stays), but only when the link belongs to root,
//     the running user or the owner of its target, and only to a regular
//     file;
//   - a file without a write bit, or one the running user may not write, is
//     read-only, as DOS's read-only attribute: it is not written;
//   - root writes no file with other names (hard links) that belongs to
//     someone else than the owner of its directory, and no file of root's
//     in a directory of another user: that user may have linked or moved a
//     file of root's there;
//   - a replacement takes the old file's owner, group, permission bits, ACL
//     and extended attributes, exactly (the owner first, since a change of
//     owner clears setuid). Root refuses a replacement whose owner cannot be
//     kept; another user, who may not give files away, drops setuid and
//     setgid instead;
//   - a file created anew gets mode 0666 less the umask and, under root, the
//     owner and group of its directory (or is refused when it cannot).
// Functions return the failure (runtime/failure.h), empty on success.
#ifndef QUOXCFG_HOST_WRITE_TARGET_H_
#define QUOXCFG_HOST_WRITE_TARGET_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/host_dir.h"

namespace host {

// Follows `named`, an entry as the lookup found it, through symbolic links
// under the link rule: *target is the file that is written (place.exists
// false: a new file is made at that name). Refuses (5) a link not to be
// followed, a link to nothing or to no regular file, a loop, anything but a
// regular file, a read-only file and a foreign file with other names.
Failure FindWriteTarget(const HostPlace& named, HostPlace* target);

// The checks on a regular file at the end of its links, `trusted` as
// FollowLinks says: the link rule, read-only, a foreign file with other
// names, a file of root's in another user's directory. 0 or a refusal (5).
Failure CheckWriteTarget(const HostPlace& file, bool trusted);

// True when the file at `place` counts as read-only: no write bit at all, or
// the running user may not write it.
bool IsReadOnly(const HostPlace& place);

// Gives the open file `fd` (the replacement) the owner, group, mode, ACL and
// extended attributes of `original`, the file open as `original_fd`, and no
// attribute it does not have (a directory's default ACL gives a new file
// one). 5 when an owner cannot be kept under root, or an attribute at all.
Failure KeepAttributes(int fd, int original_fd, const struct stat& original);

// The mode a new file is created with; the kernel takes off the umask.
inline constexpr mode_t kNewFileMode = 0666;
// The mode a temporary that will replace `target` is created with: never
// more open than the file it replaces, whose text it may hold before it has
// that file's permissions.
inline mode_t TemporaryModeFor(const struct stat& target) { return target.st_mode & 0777; }

// The owner and group of `original` for the file `fd` (a temporary that will
// replace it), as KeepAttributes gives them: so that a temporary a kill
// leaves behind is the owner's too, not root's. 5 when root cannot.
Failure KeepOwnerOf(int fd, const struct stat& original);

// Under root, gives the new file `fd` the owner and group of `directory`,
// so that the game's user keeps its files; 5 when that cannot be done. Does
// nothing for other users.
Failure OwnLikeDirectory(int fd, const HostDir& directory);

}  // namespace host

#endif  // QUOXCFG_HOST_WRITE_TARGET_H_
