// The host calls the program makes on files and directories, each behind
// the fault seam of io_faults.h. They behave as the POSIX calls of the
// same names (return -1 and set errno on failure); every call but close is
// made again when a signal interrupts it before it did anything (EINTR),
// and WriteAll/PWriteAll loop until every byte is out.
#ifndef QUOXCFG_HOST_HOST_CALLS_H_
#define QUOXCFG_HOST_HOST_CALLS_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// By path: only for names no other user can change ("/", /proc/self/...)
// and files the operator named; everything in the game's tree is reached
// beneath a held directory (the calls "at" below).
int Open(const char* path, int flags);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t PRead(int fd, void* buffer, size_t count, off_t offset);
// 0 when all of `count` bytes were written, else -1.
int WriteAll(int fd, const void* data, size_t count);
int PWriteAll(int fd, const void* data, size_t count, off_t offset);
// Writes the `count` pieces in order, all of their bytes, in as few calls as
// it takes (the pieces are used up as it goes). 0, or -1 with errno set.
int WriteVAll(int fd, struct iovec* pieces, size_t count);
int Fsync(int fd);
// Asks the kernel to start writing a range of the file to disk, without
// waiting. Only a hint: nothing depends on it, so it is not a fault point.
void StartWriteback(int fd, uint64_t offset, uint64_t length);
int Close(int fd);
// Closes `fd` on a thread of its own, for a descriptor whose result nobody
// needs but whose close may take long: the last one of a file whose last name
// is gone, whose blocks the file system frees then. Counted at the seam as a
// close, on the caller's thread; one the seam fails, and the descriptor of a
// file of less than 16 MiB, are closed at once.
// The program's end waits for every such close (late_close.h).
void CloseLater(int fd);
int Ftruncate(int fd, off_t length);
int Fstat(int fd, struct stat* st);
int Fchmod(int fd, mode_t mode);
// Owner and extended attributes, counted with chmod as changes of a file's
// attributes (the listing and reading ones with stat).
int Fchown(int fd, uid_t owner, gid_t group);
ssize_t FGetXattr(int fd, const char* name, void* value, size_t size);
int FSetXattr(int fd, const char* name, const void* value, size_t size);
// Writes all of `count` bytes to a descriptor opened with O_APPEND; *start
// gets the file offset where they began (another writer may have moved the
// end since it was last looked at). 0, or -1 with errno set; after a partial
// write *start is still set.
int AppendAll(int fd, const void* data, size_t count, off_t* start);
// Calls beneath a directory held open: `dir` is its descriptor (O_PATH will
// do), `name` one entry of it (never a path), and `shown` the entry's host
// path, for the seam only. Nothing of `name` is resolved by the kernel
// beyond the one entry, so what a check looked at is what the call works on.
int OpenAt(int dir, const char* name, int flags, const char* shown);
int CreateAt(int dir, const char* name, int flags, mode_t mode,
             const char* shown);  // flags get O_CREAT
// fstatat; `flags` as fstatat's (AT_SYMLINK_NOFOLLOW).
int StatAt(int dir, const char* name, struct stat* st, int flags, const char* shown);
// The entry `name` held without opening it (O_PATH, O_NOFOLLOW): a look,
// counted with stat, that leaves a FIFO or a device untouched. The
// descriptor, or -1.
int HoldAt(int dir, const char* name, const char* shown);
// Opens with `flags` the very file that `held` holds (by its name in
// /proc/self/fd, which no rename can change), counted as an open of
// `shown`. The descriptor, or -1.
int OpenHeld(int held, int flags, const char* shown);
// The type of the file system of `fd` (any descriptor; f_type of
// statfs), counted with stat. 0, or -1.
int FileSystemType(int fd, long* type);
// The text of the symbolic link `name`, counted with stat. 0, or -1.
int ReadLinkAt(int dir, const char* name, std::string* text, const char* shown);
int RenameAt(int dir, const char* from, const char* to, const char* shown);
// Swaps the entries `a` and `b` of `dir` in one step (RENAME_EXCHANGE),
// counted as a rename. Fails with EINVAL where the file system cannot.
int ExchangeAt(int dir, const char* a, const char* b, const char* shown);
// Fails with EEXIST when `to` exists.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to,
                      const char* shown);
int UnlinkAt(int dir, const char* name, const char* shown);
// The names in the directory `dir` ("." and ".." left out), counted as an
// open and a read. 0, or -1 with errno set: a listing that fails part of the
// way is a failure, never a shorter list.
int ListDirectory(int dir, std::vector<std::string>* names, const char* shown);
// The same for a directory already open for reading as `fd`, read again
// from its start.
int ListOpenDirectory(int fd, std::vector<std::string>* names, const char* shown);
// An exclusive flock of the directory `fd` (a descriptor that can be
// locked), without waiting: -1 with EWOULDBLOCK while another holds it.
// Counted as an open.
int LockExclusive(int fd);
// Flushes a directory's entries to disk; failure is not reported, since
// not every file system can do it and the data itself is already safe.
void SyncDirectoryAt(int dir);
// F_SETLEASE on `fd`, counted as a stat: a look at who holds the file.
int SetLease(int fd, int type);
// The extended attributes of the file open as `fd` (any kind of descriptor,
// O_PATH too), listed and read as stat calls; the ones of a replacement
// removed as a change of its attributes.
ssize_t ListXattrOf(int fd, char* names, size_t size);
ssize_t GetXattrOf(int fd, const char* name, void* value, size_t size);
int FRemoveXattr(int fd, const char* name);

// Whether this user may `mode` (W_OK, ...) the entry `name` of `dir`
// (faccessat with `flags`): 0, or -1. Not a fault point: it only asks, and
// a failure means no right.
int AccessAt(int dir, const char* name, int mode, int flags);
// Moves the file offset (lseek); not a fault point, as a seek of a file
// already open changes nothing on disk.
off_t Seek(int fd, off_t offset, int whence);
// The file status flags of `fd` (F_GETFL), and setting them (F_SETFL); not
// fault points, for the same reason.
int StatusFlags(int fd);
int SetStatusFlags(int fd, int flags);

// For the program's own files (the dry run's scratch directory and its
// copy), which no other user can change: by path, or beneath a directory
// as above.
int StatPath(const char* path, struct stat* st);  // stat, following links
// mkdirat, symlinkat, mkfifoat, linkat: counted as creates.
int MakeDirectoryAt(int dir, const char* name, mode_t mode, const char* shown);
int MakeLinkAt(const char* text, int dir, const char* name, const char* shown);
int MakeFifoAt(int dir, const char* name, mode_t mode, const char* shown);
int LinkAt(int from_dir, const char* from, int to_dir, const char* to, const char* shown);
// fchownat and fchmodat with `flags` (AT_SYMLINK_NOFOLLOW): counted as
// changes of attributes.
int ChownAt(int dir, const char* name, uid_t owner, gid_t group, int flags, const char* shown);
int ChmodAt(int dir, const char* name, mode_t mode, int flags, const char* shown);
// An exclusive flock of `fd`, waiting for it, counted as an open.
int LockWaiting(int fd);
// Makes a new directory from `pattern` (its last six characters XXXXXX,
// which mkdtemp replaces), counted as a create. 0, or -1.
int MakeTemporaryDirectory(std::string* pattern);
// The bytes free for this user on the file system of `fd`, counted as a
// stat. 0, or -1.
int FreeBytes(int fd, uint64_t* bytes);
// The working directory; "" when it cannot be had.
std::string WorkingDirectory();
// `path` with every link resolved (realpath); "" when it cannot be.
std::string RealPath(const std::string& path);

}  // namespace host

#endif  // QUOXCFG_HOST_HOST_CALLS_H_
