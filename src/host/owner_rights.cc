#include "host/owner_rights.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/host_path.h"

namespace host {

namespace {

// The groups the user database gives `uid`; none for a user it does not
// know.
std::vector<gid_t> GroupsOf(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return {};
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return {};
  }
  groups.resize(static_cast<size_t>(count));
  return groups;
}

// Whether `owner` is of the group `gid`: the group of the owner's own file,
// or one the user database gives it.
bool InGroup(const Owner& owner, gid_t gid) {
  if (owner.gid == gid) return true;
  const std::vector<gid_t> groups = GroupsOf(owner.uid);
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The read, write and search bits (4, 2, 1) that the permission bits of
// `st` give `owner`: the owner's, the group's or the others'.
mode_t BitsFor(const struct stat& st, const Owner& owner) {
  if (owner.uid == st.st_uid) return (st.st_mode >> 6) & 07;
  if (InGroup(owner, st.st_gid)) return (st.st_mode >> 3) & 07;
  return st.st_mode & 07;
}

// Whether the permission bits of the directory `dir` let `owner` make and
// remove entries in it: write and search.
bool MayChangeEntriesOf(const struct stat& dir, const Owner& owner) {
  return (BitsFor(dir, owner) & 03) == 03;
}

Failure OwnerCouldNot(const HostDir& dir, uid_t uid) {
  Failure failure = runtime::Refused(kAccessDenied, Refusal::kOwnerCouldNot, dir.path());
  failure.uid = uid;
  return failure;
}

}  // namespace

Failure OwnerOfTarget(const HostPlace& target, Owner* owner) {
  if (target.exists) {
    *owner = {target.st.st_uid, target.st.st_gid};
    return {};
  }
  if (!IsRoot()) {
    *owner = {host::EffectiveUser(), ::getegid()};
    return {};
  }
  struct stat dir;
  if (host::Fstat(target.dir.fd(), &dir) != 0) return HostCallFailure(IoStep::kOpen);
  *owner = {dir.st_uid, dir.st_gid};
  return {};
}

Failure RefuseUnlessOwnerCould(const HostDir& dir, const Owner& owner, const struct stat* entry) {
  if (!IsRoot() || owner.uid == 0) return {};
  struct stat st;
  if (host::Fstat(dir.fd(), &st) != 0) return HostCallFailure(IoStep::kOpen);
  // In a sticky directory only the owner of an entry, or of the directory,
  // may take its name away.
  const bool sticky_keeps = (st.st_mode & S_ISVTX) != 0 && entry != nullptr &&
                            entry->st_uid != owner.uid && st.st_uid != owner.uid;
  if (MayChangeEntriesOf(st, owner) && !sticky_keeps) return {};
  return OwnerCouldNot(dir, owner.uid);
}

namespace {

// Under root: nothing when the owner of `file`'s directory could `bit`
// (S_IROTH, S_IWOTH) the file itself; else `refusal`.
Failure RefuseUnlessDirectoryOwnerCould(const HostPlace& file, mode_t bit, Refusal refusal) {
  if (!IsRoot() || !file.exists) return {};
  struct stat dir;
  if (host::Fstat(file.dir.fd(), &dir) != 0) return HostCallFailure(IoStep::kOpen);
  if (dir.st_uid == 0 || dir.st_uid == file.st.st_uid) return {};
  if ((BitsFor(file.st, {dir.st_uid, dir.st_gid}) & bit) != 0) return {};
  Failure failure =
      runtime::Refused(kAccessDenied, refusal,
                       file.st.st_uid == 0 ? "root" : "user " + std::to_string(file.st.st_uid));
  failure.uid = dir.st_uid;
  return failure;
}

}  // namespace

Failure RefuseUnlessOwnerCouldRead(const HostPlace& file) {
  return RefuseUnlessDirectoryOwnerCould(file, S_IROTH, Refusal::kOwnerCouldNotRead);
}

Failure RefuseUnlessOwnerCouldWrite(const HostPlace& file) {
  return RefuseUnlessDirectoryOwnerCould(file, S_IWOTH, Refusal::kOwnerCouldNotWrite);
}

Failure CheckStaleTemporary(const HostPlace& stale, const Owner& owner) {
  if (!stale.exists) return {};
  const uid_t uid = stale.st.st_uid;
  if (uid != owner.uid && uid != host::EffectiveUser()) {
    Failure failure = runtime::Refused(kAccessDenied, Refusal::kForeignTemporary, stale.path());
    failure.uid = uid;
    return failure;
  }
  return RefuseUnlessOwnerCould(stale.dir, owner, &stale.st);
}

}  // namespace host
