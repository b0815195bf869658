// Small steps the installer's commands share: file operations that stop the
// program on failure, the paced dots of the "Examining" lines, and the
// checks a command makes before its first file change.
#ifndef QUOXCFG_INSTALLER_HOST_FILES_H_
#define QUOXCFG_INSTALLER_HOST_FILES_H_

#include <functional>
#include <string>
#include <string_view>

#include "dosfiles/dir_lock.h"
#include "dosfiles/text_file.h"
#include "textutil/string255.h"

namespace installer::internal {

// LORD's files that more than one command edits.
inline constexpr char kModuleListName[] = "3RDPARTY.DAT";
inline constexpr char kMaintenanceName[] = "MAINT.BAT";
// The launcher the install writes into the LORD directory.
inline constexpr char kLauncherName[] = "QUOX.BAT";
// The settings file, in the program's directory.
inline constexpr char kSettingsFileName[] = "QUOXCFG.CFG";

// Opens `name` for reading in `file`. False, with no error left pending, when
// the file does not exist; any other failure stops the program.
bool OpenUnlessMissing(dosfiles::TextFileRecord& file, std::string_view name);

// Replaces `source` with a copy that `pass` makes from its text: `pass`
// reads the source's lines from `reader` and writes the copy's to `writer`
// (opened on `copy`). When the source changes meanwhile (LORD or an editor
// writes it), `pass` runs again on the new text (`continuing` false: from
// its start). A `line_by_line` pass, whose every line depends only on the
// lines before it, may instead be asked to go on (`continuing` true) with
// text that another writer appended after the copy took the source's place;
// its lines are then appended. A source that keeps changing stops the
// program with error 5.
using CopyPass = std::function<void(dosfiles::TextFileRecord& reader, dosfiles::TextFileRecord& writer,
                                    bool continuing)>;
void RewriteThroughCopy(const std::string& source, const std::string& copy, dosfiles::TextFileRecord& reader,
                        dosfiles::TextFileRecord& writer, bool line_by_line, const CopyPass& pass);

// Text `text`, a pause, ".", a pause, ".".
void WriteWithPacedDots(textutil::String255 text);

// True when the directory can stand in a command line of the launcher batch
// file: no control character (a line end would start a command of its own)
// and none of the redirection characters < > |.
bool FitsBatchLine(std::string_view directory);

// What a command writes on the screen before it tells why it stops short
// (the install confirms the directory it found first).
using BeforeRefusal = std::function<void()>;

// True when every name in the LORD directory and the program's directory is
// a DOS 8.3 name (or long names are allowed). Otherwise names the first that
// is not, says why, waits for a key and answers false.
bool DirectoriesHaveDosNames(const BeforeRefusal& before = [] {});

// The command's hold on the LORD directory and the program's directory,
// from its first file change to its end, so that no second instance works
// in them meanwhile.
class CommandLocks {
 public:
  // False, after saying which directory another instance is working in and
  // waiting for a key, when one of them is busy.
  bool Take(const BeforeRefusal& before = [] {});

 private:
  dosfiles::DirectoryLock lord_;
  dosfiles::DirectoryLock program_;
};

// The directory field at the cursor (60 characters, white on blue), its
// answer upper-cased and trimmed, as both commands ask for a directory.
textutil::String255 EditDirectory(const textutil::String255& start);

// A tenth of a second, as between progress dots.
void Pause();

}  // namespace installer::internal

#endif  // QUOXCFG_INSTALLER_HOST_FILES_H_
