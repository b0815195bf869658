// Other writers of a file the program replaces. LORD (in DOSBox) and the
// operator's editor may hold a file open for writing across the rename that
// puts a copy in its place; what they write then goes to the old file, and
// would be lost with it. So the program waits, after such a rename, until
// nobody holds the old file open for writing, and checks it once more.
//
// Who holds a file open for writing can be seen two ways: a read lease can
// be taken only while nobody does (and only by the file's owner or root),
// and every process's open files are listed under /proc (all of them only
// to root). A user who has neither way, such as a member of the game's
// group that owns none of its files, cannot know, and so may not replace
// such a file at all.
//
// The stamps of a file tell one state of it from another, and a file that
// held a name while a copy replaced it is kept open to be checked again.
#ifndef QUOXCFG_HOST_WRITER_WATCH_H_
#define QUOXCFG_HOST_WRITER_WATCH_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "host/dos_error.h"

namespace host {

// What tells one state of a file from another: a writer that appends or
// rewrites it in place changes its size or times, one that replaces it
// changes its inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
};

FileStamp StampOf(const struct stat& st);
// Same inode, size and times.
bool SameFile(const FileStamp& a, const FileStamp& b);
// Whether the text of a file is as stamped. The change time is left out:
// taking the file's name away from it (the rename that replaced it) changes
// that time, and nothing else.
bool SameText(const FileStamp& a, const FileStamp& b);

// The bytes of a file's end that a copy remembers, to tell later whether
// the file only grew after them (another writer appended) or changed.
constexpr size_t kTailKept = 4096;
// Keeps the last kTailKept bytes of `tail` followed by `bytes`.
void KeepTail(std::string* tail, std::string_view bytes);

// A file that held a name while a copy replaced it: open, so that a late
// write to it can still be seen after the rename took the name away.
struct HeldFile {
  int fd = -1;
  bool owns_fd = false;  // else it is the source stream's own descriptor
  FileStamp stamp;       // its state when its text was read or written
  bool tail_known = false;
  std::string tail;        // its last bytes then, when known
  bool displaced = false;  // a rename of ours took its name: its last close frees it

  // A file that lost its name may be large, and is let go of in the
  // background.
  void Close();
};

// Whether `held` only grew since it was stamped: its old end is still there.
bool OnlyGrew(const HeldFile& held, const FileStamp& now);

// Nothing when the writers of the open file `fd` can be seen by this user,
// else a refusal (5) that says who can replace it.
Failure CheckWritersCanBeSeen(int fd);

// Waits until nobody holds the open file `fd` for writing, at most
// `wait_ms` milliseconds. Nothing once nobody does; a refusal (5) when the
// writers cannot be seen, or when one is still there at the end, naming the
// program and its process as far as this user can see them.
Failure WaitForWritersToClose(int fd, int wait_ms);

}  // namespace host

#endif  // QUOXCFG_HOST_WRITER_WATCH_H_
