/*
 * Works on host paths purely as strings, without asking the file system, and asks the kernel for
 * two facts about the process itself: its executable and its effective user.
 */
#include "host/host_path.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace host {

std::string NormalHostPath(std::string_view path) {
  std::vector<std::string_view> parts;
  // Each turn takes the text up to the next slash and drops that slash too: "/a//b/../c" loses its
  // empty parts, b is taken back by "..", and "/a/c" is left.
  while (!path.empty()) {
    const size_t slash = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string normal;
  for (std::string_view part : parts) normal.append("/").append(part);
  return normal.empty() ? "/" : normal;
}

std::string ParentPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// With no slash, npos + 1 wraps to 0 and the whole text is the name.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminator and cuts silently, so a filled buffer counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
  const std::string_view text(path, length);
  // The kernel marks a file that lost its last name so; realpath fails then.
  if (text.front() != '/' || text.ends_with(" (deleted)")) return "";
  return std::string(text);
}

bool IsRoot() { return EffectiveUser() == 0; }

uid_t EffectiveUser() {
  static const uid_t user = ::geteuid();
  return user;
}

}  // namespace host
