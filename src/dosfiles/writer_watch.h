// Other writers of a file the program replaces. LORD (in DOSBox) and the
// operator's editor may hold a file open for writing across the rename that
// puts a copy in its place; what they write then goes to the old file, and
// would be lost with it. So the program waits, after such a rename, until
// nobody holds the old file open for writing, and looks at it once more.
//
// Who holds a file open for writing can be seen two ways: a read lease can
// be taken only while nobody does (and only by the file's owner or root),
// and every process's open files are listed under /proc (all of them only
// to root). A user who has neither way, such as a member of the game's
// group that owns none of its files, cannot know, and so may not replace
// such a file at all.
#ifndef QUOXCFG_DOSFILES_WRITER_WATCH_H_
#define QUOXCFG_DOSFILES_WRITER_WATCH_H_

namespace dosfiles {

// 0 when the writers of the open file `fd` can be seen by this user, else 5
// with a phrase (write_target.h's Refuse) that says who can replace it.
int CheckWritersCanBeSeen(int fd);

// Waits until nobody holds the open file `fd` for writing, at most
// `wait_ms` milliseconds. 0 (nobody, or the time is up), or 5 with a phrase
// when the writers cannot be seen.
int WaitForWritersToClose(int fd, int wait_ms);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_WRITER_WATCH_H_
