// Whether the LORD directory that QUOXCFG.CFG remembers may be used. That
// line is whatever the file's owner wrote there: on a server, the game's
// user, while the operator may run this program as root. A directory of a
// third user named there would lead root's commands into that user's files,
// so the directory is used only when it belongs to root, to the running
// user or to the owner of QUOXCFG.CFG itself.
#ifndef QUOXCFG_INSTALLER_REMEMBERED_DIR_H_
#define QUOXCFG_INSTALLER_REMEMBERED_DIR_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace installer {

// Who owns the remembered directory and the settings file.
struct Owners {
  uid_t directory = 0;
  uid_t settings = 0;
};

// The owners, when the directory `directory` (a DOS name), read from a
// settings file of `settings_owner`, may not be used; nullopt when it may.
// The owner is that of the very file the line was read from. The
// directory that counts is the one the LORD files would be named in (plain
// concatenation); one that is not there, or cannot be reached, is nobody's
// and may be used: the command then finds nothing there.
std::optional<Owners> RememberedDirectoryRefused(uid_t settings_owner,
                                                 const std::string& directory);

// "user 1001", or "root".
std::string UserName(uid_t uid);

// Why, as a phrase: "belongs to user 1001, not to root, this user or
// QUOXCFG.CFG's owner (user 1000)".
std::string WhyNotUsed(const Owners& owners);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_REMEMBERED_DIR_H_
