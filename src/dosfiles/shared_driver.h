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

inline constexpr uint8_t kInputShareSelector = 3;

// True exactly when the file can be opened for reading that way. Leaves no
// I/O error pending; OpenModeByte() is 2 afterwards.
bool FileIsPresent(std::string_view name);
// FileIsPresent for a step that must tell "not there" from a failure: a
// missing name or directory on the way, something that is no regular file
// and a link that is not followed are not there (false); any other failure
// of the look or the open (an I/O error, say) is left pending, as every
// failed file operation's is, and the answer is false too.
bool FileIsThere(std::string_view name);
// Deletes the file when FileIsPresent finds it. A refused deletion leaves its
// DOS error pending for the caller's next I/O test.
void DeleteIfPresent(std::string_view name);
// Deletes the entry of that name, whatever the presence test says of it, so
// that afterwards there is none: a missing name is no error; a directory, a
// read-only file or a refused deletion leaves DOS error 5 (or the error that
// fits) pending, with a sentence that says why.
void DeleteEntry(std::string_view name);

void AssignShared(TextFileRecord& file, std::string_view name);
uint16_t SharedOpenHandler(TextFileRecord& file);
uint16_t SharedCloseHandler(TextFileRecord& file);
// Sets OpenModeByte from the share-selector table for the DOS version.
void SetShareMode(uint8_t selector);
// Returns the handle, or 0xFFFF with LastDosError() set.
uint16_t HandleOpen(const std::string& dos_path, uint8_t mode_byte);
void HandleClose(uint16_t handle);

uint8_t OpenModeByte();
uint16_t LastDosError();
const std::string& SharedPathBuffer();

// The emulated DOS version (5.0 unless a test sets another).
void SetDosVersion(uint8_t major, uint8_t minor);
uint8_t DosMajorVersion();
// The mode byte the last HandleOpen was given, for tests.
uint8_t LastOpenModeByte();

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_SHARED_DRIVER_H_
