// DOS paths on the host. Drive letters map to host directories through the
// environment (QUOXCFG_DRIVE_C=/srv/dos/c) and DOSBox's configuration; with
// neither, C: is "/". The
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

#include "dosfiles/host_dir.h"

namespace dosfiles {

// Host directories by drive letter (index 0 is A:), "" for a letter with
// none: the drives of DOSBox's configuration.
using DriveRoots = std::array<std::string, 26>;

// Reads the drive map from the environment and the working directory, on
// top of `configured` when a configuration was read: a QUOXCFG_DRIVE_<L>
// variable wins for its letter. Without a configuration, C: is "/" unless
// QUOXCFG_DRIVE_C says otherwise. Called once at start-up; tests call it
// again after changing either.
void InitDriveMap(const DriveRoots* configured = nullptr);

// True when no drive was mapped by a variable or a configuration: C: is then
// the host root "/" only by default.
bool DriveMapIsDefault();

// The host directory of drive `letter` ("" when unmapped).
std::string DriveRoot(char letter);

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
// error: 3 for an unmapped
// drive, a missing directory on the way or a component that is not a
// directory; 2 for a missing last component (with kExisting); 5 for a link
// that is not followed or a directory that cannot be listed; 100 for a
// listing that fails part of the way. A name that ends in a separator (or
// names no entry at all) is the directory itself, with an empty name.
Failure LookUpDosName(std::string_view dos_name, PathUse use, HostPlace* place);

// LookUpDosName for a name that must be a file's: one that stands for a
// directory itself (ending in a separator, or naming none) is refused (5).
Failure LookUpFileName(std::string_view dos_name, PathUse use, HostPlace* place);

// The entry `name` (one DOS name, no separator) of the held directory
// `dir`, matched as LookUpDosName matches each name on its way: for a look
// at many names of one directory without walking to it each time.
Failure LookUpEntry(const HostDir& dir, std::string_view name, HostPlace* place);

// Opens, with `flags`, the regular file an existing DOS name leads to, its
// links followed only under the link rule (host_dir.h), for a read as for a
// write: a link that another user planted leads nowhere. What was looked at
// is what is opened (OpenPlace). 2 for a link to nothing; 5 for a link that
// is not followed, a directory, a FIFO, a device or anything but a regular
// file, which is never opened.
Failure OpenDosFile(std::string_view dos_name, int flags, HostPlace* file, int* fd);

// Turns a DOS name into a host path. Returns 0 and sets *host_path, or a DOS
// error number: 3 for an unmapped drive, a missing directory on the way or a
// component that is not a directory; 2 for a missing last component (with
// kExisting); the fitting number for any other failure. No name is cut short.
int ResolveDosPath(std::string_view dos_name, PathUse use, std::string* host_path);

// The DOS form of an absolute host path ("C:\HOME\Sysop\LORD" keeps the host
// spelling of each name): the mapped root that contains it (the longest wins)
// gives the drive. Empty when no mapped root contains it or a name has no
// code page 437 form.
std::string HostToDosPath(const std::string& host_path);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOS_PATH_H_
