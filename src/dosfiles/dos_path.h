// DOS paths on the host. Drive letters map to host directories through the
// environment (QUOXCFG_DRIVE_C=/srv/dos/c) and DOSBox's configuration; with
// neither, no drive is there (QUOXCFG_DRIVE_C=/ maps the host root). The
// current drive and directory are those of the working directory at start.
// Both "\" and "/" separate components; each component is matched against its
// directory's entries without regard to ASCII case (an exact match wins);
// "." and ".." are understood and ".." never climbs above a drive's root.
// Names are code page 437 bytes on the DOS side, UTF-8 on the host.
#ifndef QUOXCFG_DOSFILES_DOS_PATH_H_
#define QUOXCFG_DOSFILES_DOS_PATH_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dosfiles/failures.h"
#include "host/dir_lock.h"
#include "host/host_dir.h"

namespace dosfiles {

// A drive letter as DOSBox's configuration leaves it: a host directory, or
// none and why not (a note that names the configuration's line; "" when
// nothing said so).
struct ConfiguredDrive {
  std::string host_dir;
  std::string unmapped_because;
};
using DriveRoots = std::array<ConfiguredDrive, 26>;  // index 0 is A:

// Reads the drive map from the environment and the working directory, on
// top of `configured` when a configuration was read: a QUOXCFG_DRIVE_<L>
// variable wins for its letter. A variable that names no directory leaves
// its letter unmapped; the notes that say so are returned. Called once at
// start-up; tests call it again after changing either.
std::vector<std::string> InitDriveMap(const DriveRoots* configured = nullptr);

// True when QUOXCFG_DRIVE_<letter> is set; with no letter, any of them.
bool DriveVariableIsSet(char letter);
bool AnyDriveVariable();

// True when no drive at all is mapped: no DOS name leads anywhere.
bool NoDriveIsMapped();

// The host directory of drive `letter` ("" when unmapped).
std::string DriveRoot(char letter);

// Why drive `letter` is not mapped, when the configuration or a variable
// said so: "dosbox.conf:3: drive C: is mounted from /srv/nope, but there is
// no such directory, so DOSBox does not mount it"; "" otherwise.
std::string UnmappedBecause(char letter);
// Every such note, in letter order.
std::vector<std::string> UnmappedDriveNotes();

// Why `host_dir`, an absolute host directory, cannot be a drive's root
// ("there is no such directory": nothing, or no directory, is there), or ""
// when it can (or this user cannot tell: what is beneath it says more then).
std::string WhyNotADriveRoot(const std::string& host_dir);

// Moves every drive, and the working directory, under `prefix` (an absolute
// host directory): the same DOS names then lead to the same places below it.
// A dry run works on such a copy of the files it touches.
void MirrorDriveMap(const std::string& prefix);

enum class PathUse {
  kExisting,  // every component must exist
  kNewName,   // the last component may be missing: it is then named in upper case
};

// Looks a DOS name up, directory by directory beneath the drive's root
// (host_dir.h): *place is the entry found, or with kNewName a missing last
// name in upper case. Returns the failure, empty on success, with its DOS
// error: 3 for an unmapped drive, a missing directory on the way or a
// component that is not a directory; 2 for a missing last component (with
// kExisting); 5 for a link that is not followed or a directory that cannot
// be listed; 100 for a listing that fails part of the way. A name that ends
// in a separator (or names no entry at all) is the directory itself, with
// an empty name.
Failure LookUpDosName(std::string_view dos_name, PathUse use, host::HostPlace* place);

// LookUpDosName for a name that must be a file's: one that stands for a
// directory itself (ending in a separator, or naming none) is refused (5).
Failure LookUpFileName(std::string_view dos_name, PathUse use, host::HostPlace* place);

// The entry `name` (one DOS name, no separator) of the held directory
// `dir`, matched as LookUpDosName matches each name on its way: for many
// names of one directory without walking to it each time.
Failure LookUpEntry(const host::HostDir& dir, std::string_view name, host::HostPlace* place);

// Locks the directory that the DOS file name lies in (the name itself may
// be missing): "C:\LORD\3RDPARTY.DAT" locks C:\LORD\. As
// host::DirectoryLock::Acquire says; a look-up that fails is kFailed.
host::DirectoryLock::Result LockDirectoryOf(std::string_view dos_file_name, int wait_ms,
                                            host::DirectoryLock* lock, Failure* failure);

// Opens, with `flags`, the regular file an existing DOS name leads to, its
// links followed only under the link rule (host_dir.h), for a read as for a
// write: a link that another user planted leads nowhere. The file opened is
// the one whose status was checked (host::OpenPlace). 2 for a link to
// nothing; 5 for a link that is not followed, a directory, a FIFO, a device
// or anything but a regular file, which is never opened.
Failure OpenDosFile(std::string_view dos_name, int flags, host::HostPlace* file, int* fd);

// Turns a DOS name into a host path in *host_path, or fails as LookUpDosName
// does: 3 for an unmapped drive, a missing directory on the way or a
// component that is not a directory; 2 for a missing last component (with
// kExisting). No name is cut short.
Failure ResolveDosPath(std::string_view dos_name, PathUse use, std::string* host_path);

// The DOS form of an absolute host path ("C:\HOME\Sysop\LORD" keeps the host
// spelling of each name): the mapped root that contains it (the longest wins)
// gives the drive. Empty when no mapped root contains it or a name has no
// code page 437 form.
std::string HostToDosPath(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOS_PATH_H_
