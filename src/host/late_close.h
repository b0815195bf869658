// Closing descriptors off the program's path. The last close of a file whose
// last name a rename took away frees its blocks, and for a large file that
// takes about as long as writing much of it again: a closer thread of its
// own does it while the program goes on. The thread takes no signals (they
// stay the main thread's), and the program's end (exit) waits until every
// descriptor handed over is closed; one that the kernel closes at _exit is
// closed all the same.
#ifndef QUOXCFG_HOST_LATE_CLOSE_H_
#define QUOXCFG_HOST_LATE_CLOSE_H_

namespace host {

// Closes `fd` soon on the closer thread, which the first call starts. From
// a process with no such thread (it cannot be started, the program is
// ending, a child made by fork) `fd` is closed at once. Call from one thread.
void HandOverForClosing(int fd);

// Returns once every descriptor handed over before the call is closed.
void WaitForLateCloses();

}  // namespace host

#endif  // QUOXCFG_HOST_LATE_CLOSE_H_
