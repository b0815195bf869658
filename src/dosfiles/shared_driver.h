// The file presence test and the shared-access driver. FileIsPresent opens the
// file for reading through a driver of its own whose open lets every other
// process go on reading and writing it (on the host: a plain read-only open,
// no lock, and only a regular file counts).
#ifndef QUOXCFG_DOSFILES_SHARED_DRIVER_H_
#define QUOXCFG_DOSFILES_SHARED_DRIVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dosfiles/text_file.h"

namespace dosfiles {

// The DOS whose sharing rules the driver follows: DOSBox reports 5.0.
inline constexpr uint8_t kDosMajorVersion = 5;
// The share selector of the presence test's open: read only, and every other
// process may go on reading and writing.
inline constexpr uint8_t kInputShareSelector = 3;

// True exactly when the file can be opened for reading that way; nothing
// of a failure is passed on.
bool FileIsPresent(std::string_view name);
// FileIsPresent for a step that must tell "not there" from a failure: a
// missing name or directory on the way, something that is no regular file
// and a link that is not followed are not there (*there false, no
// failure); any other failure of the look or the open (an I/O error, say)
// is returned, with *there false.
Failure FileIsThere(std::string_view name, bool* there);
// Deletes the entry of that name, whatever the presence test says of it, so
// that afterwards there is none: a missing name is no failure; a directory,
// a read-only file or a refused deletion is DOS error 5 (or the error that
// fits), with a sentence that says why.
Failure DeleteEntry(std::string_view name);

void AssignShared(TextFileRecord& file, std::string_view name);
Failure SharedOpenHandler(TextFileRecord& file);
Failure SharedCloseHandler(TextFileRecord& file);
// The open-mode byte that share selector `selector` (0-4) stands for under
// DOS `dos_major`; compatibility mode (2) for a selector DOS does not know.
uint8_t ShareModeByte(uint8_t selector, uint8_t dos_major = kDosMajorVersion);
// Opens the file for the access of `mode_byte`: *handle is its handle, or
// 0xFFFF on failure, which is returned (12 for a mode DOS does not know).
Failure HandleOpen(const std::string& dos_path, uint8_t mode_byte, uint16_t* handle);
// A failure of the close is not looked at, as DOS's was not.
void HandleClose(uint16_t handle);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_SHARED_DRIVER_H_
