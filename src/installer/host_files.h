// Small steps the installer's commands share: file operations that stop the
// program on failure, and the paced dots of the "Examining" lines.
#ifndef QUOXCFG_INSTALLER_HOST_FILES_H_
#define QUOXCFG_INSTALLER_HOST_FILES_H_

#include <string_view>

#include "dosfiles/text_file.h"
#include "textutil/string255.h"

namespace installer::internal {

// LORD's files that more than one command edits.
inline constexpr char kModuleListName[] = "3RDPARTY.DAT";
inline constexpr char kMaintenanceName[] = "MAINT.BAT";

// Opens `name` for reading in `file`. False, with no error left pending, when
// the file does not exist; any other failure stops the program.
bool OpenUnlessMissing(dosfiles::TextFileRecord& file, std::string_view name);

// Text `text`, a pause, ".", a pause, ".".
void WriteWithPacedDots(textutil::String255 text);

// True when the directory can stand in a command line of the launcher batch
// file: no control character (a line end would start a command of its own)
// and none of the redirection characters < > |.
bool FitsBatchLine(std::string_view directory);

// The directory field at the cursor (60 characters, white on blue), its
// answer upper-cased and trimmed, as both commands ask for a directory.
textutil::String255 EditDirectory(const textutil::String255& start);

// A tenth of a second, as between progress dots.
void Pause();

}  // namespace installer::internal

#endif  // QUOXCFG_INSTALLER_HOST_FILES_H_
