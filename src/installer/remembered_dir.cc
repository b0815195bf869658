/*
 * Compares the owner of the directory the module list is named in with three accepted uids, and
 * returns both owners for the refusal text when none of them fits.
 */
#include "installer/remembered_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include "dosfiles/dos_path.h"
#include "installer/module_files.h"

namespace installer {
namespace {

namespace df = dosfiles;

// The owner of the directory that files named `directory` + name lie in.
bool OwnerOfDirectory(const std::string& directory, uid_t* owner) {
  host::HostPlace place, itself;
  // Both calls return nonzero on failure; then, or when nothing exists there, `*owner` stays
  // unset.
  if (df::LookUpFileName(directory + kModuleListName, df::PathUse::kNewName, &place) ||
      host::LookAt(place.dir, "", &itself) || !itself.exists)
    return false;
  *owner = itself.st.st_uid;
  return true;
}

}  // namespace

std::string UserName(uid_t uid) { return uid == 0 ? "root" : "user " + std::to_string(uid); }

std::optional<Owners> RememberedDirectoryRefused(uid_t settings_owner,
                                                 const std::string& directory) {
  Owners owners;
  owners.settings = settings_owner;
  if (!OwnerOfDirectory(directory, &owners.directory)) return std::nullopt;
  // With settings owned by 1000 and root running this, a directory of 1001 is refused and one of
  // 1000 accepted.
  if (owners.directory == 0 || owners.directory == geteuid() || owners.directory == owners.settings)
    return std::nullopt;
  return owners;
}

std::string WhyNotUsed(const Owners& owners) {
  return "belongs to " + UserName(owners.directory) + ", not to root, this user or " +
         kSettingsFileName + "'s owner (" + UserName(owners.settings) + ")";
}

}  // namespace installer
