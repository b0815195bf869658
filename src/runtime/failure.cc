/*
 * Builds failure values and puts them into words for two places: the run-time error stop, through
 * Explanation, and the command line's diagnostic, through Reason. Both look the refusal up in one
 * constant table and let Filled put the failure's facts into the row's words. A failure from
 * HostFailure keeps the refusal kNone, which has no row, so Explanation gives an empty string and
 * Reason falls back on the host's error or the DOS error.
 */
#include "runtime/failure.h"

#include <cstring>
#include <string_view>

#include "runtime/exit_codes.h"

namespace runtime {

namespace {

// Each refusal's words after the file's DOS name on the screen, and as the
// diagnostic's reason where those differ (else the same words). {detail},
// {uid}, {gid} and {error} stand for the failure's facts.
struct RefusalWords {
  Refusal refusal;
  std::string_view on_screen;  // empty: the stop shows no sentence
  std::string_view reason;     // empty: as on the screen
};

// WordsOf searches by the refusal, so the rows may stand in any order. A new Refusal needs a row
// here: without one it is treated like kNone, and its sentence and its reason are both lost. With
// the detail "a FIFO", kNotAFile reads "is a FIFO, not a regular file: it is not opened" on the
// screen and the same without "is" in the diagnostic.
constexpr RefusalWords kRefusals[] = {
    {Refusal::kReadOnly, "is read-only: it may not be written by this user",
     "read-only: it may not be written by this user"},
    {Refusal::kReadOnlyNotDeleted, "is read-only: it is not deleted",
     "read-only: it is not deleted"},
    {Refusal::kDirectoryNotDeleted, "is a directory, not a file: it is not deleted",
     "a directory, not a file: it is not deleted"},
    {Refusal::kForeignLink, "is a symbolic link of another user: it is not followed",
     "a symbolic link of another user: it is not followed"},
    {Refusal::kLinkToNothing, "is a symbolic link to a missing file",
     "a symbolic link to a missing file"},
    {Refusal::kLinkToNonFile, "is a symbolic link to something that is not a file",
     "a symbolic link to something that is not a file"},
    {Refusal::kLinkLoop, "is a loop of symbolic links", "a loop of symbolic links"},
    {Refusal::kForeignDirectoryLink,
     "lies beyond a symbolic link of another user ({detail}): it is not followed", ""},
    {Refusal::kSwappedDirectory,
     "lies in a directory ({detail}) that was swapped while it was being opened", ""},
    {Refusal::kSwapped, "was swapped while it was being opened", ""},
    {Refusal::kKeepsChanging, "keeps changing while it is being rewritten: try again later", ""},
    {Refusal::kBusyDirectory, "lies in a directory that another program is rewriting", ""},
    {Refusal::kAttributeNotKept, "has an extended attribute ({detail}) that cannot be kept", ""},
    {Refusal::kAttributeNotDropped,
     "would gain an extended attribute ({detail}) from its directory that cannot be taken off", ""},
    {Refusal::kOwnerNotKept, "cannot keep its owner (user {uid}, group {gid}): {error}", ""},
    {Refusal::kOwnerNotGiven,
     "cannot be given the owner of its directory (user {uid}, group {gid}): {error}", ""},
    {Refusal::kForeignHardLink,
     "has other names (hard links) and belongs to user {uid}, group {gid}, not to the owner "
     "of its directory: it is not written",
     ""},
    {Refusal::kUnseenWriters,
     "may be held open by another user's program, whose writes this user cannot see: only "
     "its owner (user {uid}) or root can replace it without losing them",
     ""},
    {Refusal::kNotAFile, "is {detail}, not a regular file: it is not opened",
     "{detail}, not a regular file: it is not opened"},
    {Refusal::kKernelFile, "is a kernel file ({detail}), not a text file: it is not opened",
     "a kernel file ({detail}), not a text file: it is not opened"},
    {Refusal::kOwnerCouldNot,
     "leads into a directory ({detail}) where its owner, user {uid}, could not make or replace "
     "it: root does not do it there either",
     ""},
    {Refusal::kForeignTemporary,
     "cannot be written: the name of its temporary ({detail}) holds a file of user {uid}, which "
     "is neither removed nor written",
     ""},
    {Refusal::kRootsFile,
     "belongs to root but lies in a directory of user {uid}: it is not written (give it to that "
     "user, or move it away)",
     ""},
    {Refusal::kWriterStillThere,
     "is still held open for writing by {detail}: it is not replaced, so that nothing written "
     "to it is lost; run the command again once that program has closed it",
     "still held open for writing by {detail}: it is not replaced, so that nothing written to "
     "it is lost; run the command again once that program has closed it"},
    {Refusal::kOwnerCouldNotRead,
     "belongs to {detail}, and user {uid}, who owns its directory, may not read it: root "
     "does not read it either",
     ""},
    {Refusal::kOwnerCouldNotWrite,
     "belongs to {detail}, and user {uid}, who owns its directory, may not write it: root "
     "does not write it either",
     ""},
    {Refusal::kBatchLine, "",
     "it holds a line end, a control character, < > or |, which would break the command "
     "lines of QUOX.BAT"},
};

// Null for kNone and for a refusal without a row, which callers take as having no words of its
// own. The pointer leads into the constant table, so it stays valid.
const RefusalWords* WordsOf(Refusal refusal) {
  for (const RefusalWords& row : kRefusals) {
    if (row.refusal == refusal) return &row;
  }
  return nullptr;
}

// The words with the failure's facts in their places.
std::string Filled(std::string_view words, const Failure& failure) {
  std::string text;
  // Plain text and fields are added in turn. With uid 1001 and gid 100, "(user {uid}, group
  // {gid})" is built from "(user ", "1001", ", group ", "100" and ")". What was put in is not
  // searched again, so a path that holds braces stays as it is.
  for (size_t at = 0; at < words.size();) {
    const size_t open = words.find('{', at);
    const size_t close = open == std::string_view::npos ? open : words.find('}', open);
    // No complete field is left: the rest, a lone { included, is copied as it stands.
    if (close == std::string_view::npos) {
      text.append(words.substr(at));
      break;
    }
    text.append(words.substr(at, open - at));
    const std::string_view field = words.substr(open + 1, close - open - 1);
    // A field name that is none of these four adds nothing, so a misspelt one vanishes from the
    // sentence, braces and all.
    if (field == "detail") text += failure.detail;
    if (field == "uid") text += std::to_string(failure.uid);
    if (field == "gid") text += std::to_string(failure.gid);
    if (field == "error") text += std::strerror(failure.host_errno);
    at = close + 1;
  }
  return text;
}

}  // namespace

// The refusal stays kNone, which is what makes Reason take the host's words.
Failure HostFailure(int dos_error, int host_errno) {
  Failure failure;
  failure.dos_error = dos_error;
  failure.host_errno = host_errno;
  return failure;
}

// uid, gid and host_errno stay 0. For a row with {uid}, {gid} or {error} the caller must set them
// on the returned value, or the sentence names user 0.
Failure Refused(int dos_error, Refusal refusal, std::string detail) {
  Failure failure;
  failure.dos_error = dos_error;
  failure.refusal = refusal;
  failure.detail = std::move(detail);
  return failure;
}

std::string Explanation(const Failure& failure) {
  const RefusalWords* words = WordsOf(failure.refusal);
  // kBatchLine has a row but no words for the screen; without the second test the stop would show
  // a file name with nothing after it.
  if (words == nullptr || words->on_screen.empty()) return "";
  // dos_name must be filled in by now: the words begin with a verb and need it as their subject.
  return failure.dos_name + " " + Filled(words->on_screen, failure);
}

std::string Reason(const Failure& failure) {
  // A refusal comes first even when host_errno is set, since its words can hold that error
  // themselves, as kOwnerNotKept does with {error}. The DOS error's words are the last resort, for
  // a failure with neither.
  if (const RefusalWords* words = WordsOf(failure.refusal)) {
    return Filled(words->reason.empty() ? words->on_screen : words->reason, failure);
  }
  if (failure.host_errno != 0) return std::strerror(failure.host_errno);
  return std::string(DosErrorWords(failure.dos_error));
}

}  // namespace runtime
