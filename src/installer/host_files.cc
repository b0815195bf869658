/*
 * Opens LORD's files and rewrites them through copies, checks and locks the two directories a
 * command works in, and handles directory input and paced output. The directories are read from
 * the installer's state, so they must be set before the checks. File errors stay pending until
 * CheckIo stops the program. Refusals show a message, wait for a key and return false.
 */
#include "installer/host_files.h"

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/run_error.h"
#include "runtime/pending_error.h"
#include "dosfiles/clock.h"
#include "dosfiles/dos_error.h"
#include "dosfiles/dos_name.h"
#include "input/line_editor.h"
#include "installer/installer.h"
#include "textutil/text_helpers.h"

namespace installer::internal {

namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// Names as the operator typed them go to the screen as plain characters: a
// grave accent in one is not markup.
void WritePlain(std::string_view text) { console::ConsoleWrite(text); }

void ShowLongName(const std::string& directory, const dosfiles::LongComponent& name) {
  WriteColourLine("  `4HOLD IT!");
  WriteColourLine("");
  WriteColour("  `0The directory name `%");
  WritePlain(name.name);
  WriteColour(" `0in `%");
  WritePlain(directory);
  WriteColourLine("");
  WriteColour("  `0");
  WritePlain(name.why);
  WriteColourLine(".  DOS knows only 8.3 names, so LORD could never");
  WriteColourLine("  start The Zembrel from there.  Rename it, or set QUOXCFG_LONG_NAMES=1");
  WriteColourLine("  for a DOS with long file names.  Nothing was changed.");
  WriteColourLine("");
  PauseForKey();
}

void ShowBusy(const std::string& directory) {
  WriteColourLine("  `4BUSY!");
  WriteColourLine("");
  WriteColour("  `0Another quoxcfg is working in `%");
  WritePlain(directory);
  WriteColourLine(" `0right now.");
  WriteColourLine("  Nothing was changed.  Try again when it is done.");
  WriteColourLine("");
  PauseForKey();
}

// Locks the directory that `dos_file` lies in; false when another instance
// holds it. A directory that cannot be opened stops the program.
bool Lock(dosfiles::DirectoryLock& lock, const std::string& dos_file) {
  // The value matters only after kFailed, the one case that leaves the switch and ends in
  // RunError.
  int error = 0;
  switch (lock.AcquireFor(dos_file, 0, &error)) {
    case dosfiles::DirectoryLock::kHeld:
      return true;
    case dosfiles::DirectoryLock::kBusy:
      return false;
    case dosfiles::DirectoryLock::kFailed:
      break;
  }
  console::RunError(error);
}

}  // namespace

// True leaves the file open at its start, for the caller to read and close. Only "file not found"
// gives false; another failure, such as denied access, stops the program.
bool OpenUnlessMissing(dosfiles::TextFileRecord& file, std::string_view name) {
  dosfiles::Assign(file, name);
  console::CheckIo();
  dosfiles::Reset(file);
  if (runtime::PendingIoError() == dosfiles::kFileNotFound) {
    // The error has to be taken here, or the caller's next check would stop on a file that is
    // allowed to be absent.
    runtime::TakeIoError();
    return false;
  }
  console::CheckIo();
  return true;
}

void RewriteThroughCopy(const std::string& source, const std::string& copy, dosfiles::TextFileRecord& reader,
                        dosfiles::TextFileRecord& writer, bool line_by_line, const CopyPass& pass) {
  dosfiles::Assign(reader, source);
  dosfiles::Reset(reader);
  console::CheckIo();
  dosfiles::Assign(writer, copy);
  dosfiles::CopyOutcome outcome = dosfiles::CopyOutcome::kAgain;
  while (outcome != dosfiles::CopyOutcome::kDone) {
    // After kMore the copy already stands in the source's place and only newly appended text
    // remains, so reopening it would throw away finished lines. After kAgain the source has
    // changed and the copy is begun anew.
    const bool continuing = outcome == dosfiles::CopyOutcome::kMore;
    if (!continuing) {
      dosfiles::RewriteCopy(writer, reader);
      console::CheckIo();
    }
    pass(reader, writer, continuing);
    // At every moment one of the two is whole: the copy takes the source's
    // place in one step.
    outcome = dosfiles::CommitCopy(writer, reader, line_by_line);
    console::CheckIo();
  }
  // Only the reader is closed here; the writer is left to CommitCopy.
  dosfiles::Close(reader);
  console::CheckIo();
}

bool DirectoriesHaveDosNames(const BeforeRefusal& before) {
  // When long names are allowed, neither directory is examined.
  if (dosfiles::LongNamesAllowed()) return true;
  const InstallerState& state = Installer();
  // The loop ends at the first long name, so the operator is told of one directory at a time,
  // LORD's before the program's.
  for (const String255* directory : {&state.host_dir, &state.program_dir}) {
    dosfiles::LongComponent name;
    if (dosfiles::FindLongComponent(directory->str(), &name)) {
      before();
      ShowLongName(directory->str(), name);
      return false;
    }
  }
  return true;
}

// On success both locks stay in the object, which must therefore outlive the command's file
// changes.
bool CommandLocks::Take(const BeforeRefusal& before) {
  const InstallerState& state = Installer();
  const String255* busy = nullptr;
  if (!Lock(lord_, state.host_dir + kModuleListName)) {
    busy = &state.host_dir;
  } else if (!Lock(program_, state.program_dir + kSettingsFileName)) {
    busy = &state.program_dir;
  }
  if (busy == nullptr) return true;
  // A busy program directory leaves LORD's lock held, and ShowBusy waits for a key, so the lock is
  // dropped before the message.
  lord_.Release();
  before();
  ShowBusy(busy->str());
  return false;
}

// Typing " c:\lord " gives "C:\LORD". No closing backslash is added and a "/" stays as typed, so
// the caller has to see to both.
textutil::String255 EditDirectory(const textutil::String255& start) {
  return textutil::TrimSpaces(textutil::UpperText(input::EditLine(0, 0, 60, 1, 15, start)));
}

// The screen shows what was written so far while the program waits.
void Pause() {
  console::ConsoleFlush();
  dosfiles::PauseHundredths(10);
}

// Each pause lasts ten hundredths, so the two dots add a fifth of a second to the line. The line
// is left open for the caller to finish.
void WriteWithPacedDots(textutil::String255 text) {
  colourtext::WriteColour(text);
  Pause();
  colourtext::WriteColour(".");
  Pause();
  colourtext::WriteColour(".");
}

}  // namespace installer::internal
