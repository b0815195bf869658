// What the owner of a file could do itself. Root may create, replace and
// remove anything anywhere; in the game's tree, where the game's user may
// plant links that lead root elsewhere, root does only what the owner of
// the file it is editing could do in that file's directory: make a new
// file there (the directory's write and search bits for that user), and
// replace or remove an entry there, which a sticky directory allows only
// to the owner of the entry or of the directory. For any other user the
// kernel itself decides, and nothing here refuses.
//
// Functions return the failure (runtime/failure.h), empty on success.
#ifndef QUOXCFG_HOST_OWNER_RIGHTS_H_
#define QUOXCFG_HOST_OWNER_RIGHTS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include "host/dos_error.h"
#include "host/host_dir.h"

namespace host {

// Whose rights root acts with in a directory: the user and a group that
// user's files there carry.
struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The owner of the file at `target` (an existing file) or, for a name
// where a new file is made, of the file it will be: under root the
// directory's owner, who is given new files; else the running user.
Failure OwnerOfTarget(const HostPlace& target, Owner* owner);

// Under root: nothing when `owner` could make a file in `dir` and put it
// in the place of `entry` (nullptr: no entry of that name yet), or remove
// `entry`, itself; else a refusal (5) that says so.
Failure RefuseUnlessOwnerCould(const HostDir& dir, const Owner& owner, const struct stat* entry);

// Under root: nothing when the owner of the directory `file` lies in could
// read the file itself (its own file, one its permission bits let that
// user read, or one in a directory of root's); else a refusal (5). That
// user may have moved, or hard-linked where the kernel lets it, a file of
// root's or of a third user to a name the program reads: its text is not
// that user's to see, and what the program reads it shows.
Failure RefuseUnlessOwnerCouldRead(const HostPlace& file);
// The same for a write: a third user's file that the directory's owner
// moved in is not root's to write for it.
Failure RefuseUnlessOwnerCouldWrite(const HostPlace& file);

// What stands at a temporary's fixed name (QUOX.$$$, 3RDPARTY.HOL ...)
// before the temporary is made there: nothing; a file this program may
// remove first, as a run that was stopped leaves its temporary (of the
// target's owner or of the running user, and one that owner could remove);
// or another user's file, which is a refusal (5), never a removal.
Failure CheckStaleTemporary(const HostPlace& stale, const Owner& owner);

}  // namespace host

#endif  // QUOXCFG_HOST_OWNER_RIGHTS_H_
