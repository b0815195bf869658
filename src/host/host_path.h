// Host paths as text, and who the program runs as: what several layers
// need the same way.
#ifndef QUOXCFG_HOST_HOST_PATH_H_
#define QUOXCFG_HOST_HOST_PATH_H_

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

// An absolute host path with ".", ".." and doubled slashes worked out from
// its text alone (".." stops at "/"): "/" or "/a/b", never ending in a
// slash. The path need not exist.
std::string NormalHostPath(std::string_view path);

// The directory part of an absolute path ("/" for "/a" and for "/"), and its
// last name.
std::string ParentPath(const std::string& path);
std::string BaseName(const std::string& path);

// The program's own file, with every link resolved, as the kernel keeps
// it (one readlink of /proc/self/exe); "" when it cannot be had or the file
// has been removed.
std::string ExecutablePath();

// Whether the program runs as root (its effective user).
bool IsRoot();
// The program's effective user, asked once: the program never changes it.
uid_t EffectiveUser();

}  // namespace host

#endif  // QUOXCFG_HOST_HOST_PATH_H_
