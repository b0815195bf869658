#include "console/terminal_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

// The system's directories of Debian's terminfo library, in its order.
const std::vector<std::string> kSystemDirectories = {"/etc/terminfo", "/lib/terminfo",
                                                     "/usr/share/terminfo", "/usr/lib/terminfo"};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A type name the library would look up as a file: one name, no path.
bool IsEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The entry of `name` in `dir` (by its first letter, or by that letter's
// hexadecimal code on file systems without case), with its status.
bool FindEntry(const std::string& dir, std::string_view name, struct stat* entry) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
    const std::string path = dir + "/" + sub + "/" + std::string(name);
    if (stat(path.c_str(), entry) == 0 && S_ISREG(entry->st_mode)) return true;
  }
  return false;
}

bool OwnedByUserOrRoot(const struct stat& st, uid_t user) {
  return st.st_uid == 0 || st.st_uid == user;
}

// Whether each of `dirs` that is there, and the entry of `name` in it, is
// the user's or root's: nobody else can then put an entry where the library
// looks first.
bool AllOwnedBy(const std::vector<std::string>& dirs, std::string_view name, uid_t user) {
  for (const std::string& dir : dirs) {
    struct stat directory {
    }, entry{};
    if (stat(dir.c_str(), &directory) != 0) continue;
    if (!OwnedByUserOrRoot(directory, user)) return false;
    if (FindEntry(dir, name, &entry) && !OwnedByUserOrRoot(entry, user)) return false;
  }
  return true;
}

}  // namespace

DatabaseSearch ThisProcessSearch() {
  return {Variable("TERMINFO"), Variable("HOME"), Variable("TERMINFO_DIRS"), geteuid(),
          kSystemDirectories};
}

std::vector<std::string> UserDirectories(const DatabaseSearch& search) {
  std::vector<std::string> dirs;
  if (!search.terminfo.empty()) dirs.push_back(search.terminfo);
  if (!search.home.empty()) dirs.push_back(search.home + "/.terminfo");
  std::string_view list = search.terminfo_dirs;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // An empty element stands for the system's directories.
    if (!dir.empty()) dirs.emplace_back(dir);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return dirs;
}

std::string SystemDirectoryOf(std::string_view name, const DatabaseSearch& search) {
  struct stat entry {};
  if (!IsEntryName(name)) return "";
  for (const std::string& dir : search.system_dirs) {
    if (FindEntry(dir, name, &entry)) return dir;
  }
  return "";
}

std::optional<std::string> TrustedDirectoryFor(std::string_view name,
                                               const DatabaseSearch& search) {
  if (!IsEntryName(name)) return std::nullopt;
  const std::vector<std::string> dirs = UserDirectories(search);
  if (dirs.empty()) return std::nullopt;
  if (search.user != 0 && AllOwnedBy(dirs, name, search.user)) return std::nullopt;
  return SystemDirectoryOf(name, search);
}

}  // namespace console
