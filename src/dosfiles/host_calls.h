// The host calls of the dosfiles module, each behind the fault seam of
// io_faults.h. They behave as the POSIX calls of the same names (return -1
// and set errno on failure); reads and writes are retried on EINTR, and
// WriteAll/PWriteAll loop until every byte is out.
#ifndef QUOXCFG_DOSFILES_HOST_CALLS_H_
#define QUOXCFG_DOSFILES_HOST_CALLS_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace dosfiles::host {

int Open(const char* path, int flags);
int Create(const char* path, int flags, mode_t mode);  // flags get O_CREAT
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
int Rename(const char* from, const char* to);
// Fails with EEXIST when `to` exists.
int RenameNoReplace(const char* from, const char* to);
int Unlink(const char* path);
int Ftruncate(int fd, off_t length);
int Stat(const char* path, struct stat* st);
int Lstat(const char* path, struct stat* st);
int Fstat(int fd, struct stat* st);
int Fchmod(int fd, mode_t mode);
// Owner and extended attributes, counted with chmod as changes of a file's
// attributes (the listing and reading ones with stat).
int Fchown(int fd, uid_t owner, gid_t group);
ssize_t ListXattr(const char* path, char* names,
                  size_t size);  // of the entry itself, no link followed
ssize_t GetXattr(const char* path, const char* name, void* value, size_t size);
ssize_t FGetXattr(int fd, const char* name, void* value, size_t size);
int FSetXattr(int fd, const char* name, const void* value, size_t size);
// Writes all of `count` bytes to a descriptor opened with O_APPEND; *start
// gets the file offset where they began (another writer may have moved the
// end since it was last looked at). 0, or -1 with errno set; after a partial
// write *start is still set.
int AppendAll(int fd, const void* data, size_t count, off_t* start);
// Flushes a directory's entries to disk; failure is not reported, since
// not every file system can do it and the data itself is already safe.
void SyncDirectory(const char* directory);

}  // namespace dosfiles::host

#endif  // QUOXCFG_DOSFILES_HOST_CALLS_H_
