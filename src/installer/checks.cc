/*
 * These checks stand between a command and its first file change. Those that take the installer
 * state return true without a word, or else fill state.report, explain on the screen, wait for a
 * key and return false, upon which the command is to end. CommandLocks::Take goes last before the
 * changes, because it already removes leftover temporaries once it holds both directories. A lock
 * that fails for another reason than a busy directory stops the program instead of returning.
 */
#include "installer/checks.h"

#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/dos_name.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/program_dir.h"
#include "dosfiles/shared_driver.h"
#include "dosfiles/text_file.h"
#include "installer/file_steps.h"
#include "installer/installer.h"
#include "installer/module_files.h"
#include "installer/not_found.h"
#include "installer/outcome.h"

namespace installer::internal {

namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// Names as the operator typed them go to the screen as plain characters: a
// grave accent in one is not markup.
void WritePlain(std::string_view text) { console::ConsoleWrite(text); }

void ShowLongName(InstallerState& state, const std::string& directory,
                  const dosfiles::LongComponent& name) {
  // The third field, which holds a file name in ShowNoModuleProgram, stays empty here because the
  // refusal is about a directory's name.
  state.report = {Outcome::kLongName, directory, "", name.name, name.why};
  WriteColourLine("  `4HOLD IT!");
  WriteColourLine("");
  WriteColour("  `0The directory name `%");
  WritePlain(name.name);
  WriteColour(" `0in `%");
  WritePlain(directory);
  WriteColourLine("");
  WriteColour("  `0");
  // The reason comes without a full stop; the text written next ends the sentence.
  WritePlain(name.why);
  WriteColourLine(".  DOS knows only 8.3 names, so LORD could never");
  WriteColourLine("  start The Zembrel from there.  Rename it, or set QUOXCFG_LONG_NAMES=1");
  WriteColourLine("  for a DOS with long file names.  Nothing was changed.");
  ShowWhereItIs(String255(directory));
  WriteColourLine("");
  PauseForKey(state);
}

void ShowBusy(InstallerState& state, const std::string& directory) {
  state.report = {Outcome::kBusy, directory};
  WriteColourLine("  `4BUSY!");
  WriteColourLine("");
  WriteColour("  `0Another quoxcfg is working in `%");
  WritePlain(directory);
  WriteColourLine(" `0right now.");
  WriteColourLine("  Nothing was changed.  Try again when it is done.");
  ShowWhereItIs(String255(directory));
  WriteColourLine("");
  PauseForKey(state);
}

void ShowNoModuleProgram(InstallerState& state) {
  const String255& directory = state.program_dir;
  state.report = {Outcome::kNoModuleProgram, directory.str(), dosfiles::kModuleProgramName};
  WriteColourLine("");
  WriteColourLine("  `4NO ZEMBREL HERE!");
  WriteColourLine("");
  WriteColour("  `0The module's own program `%Zembrel.EXE `0is not in `%");
  WritePlain(directory.str());
  WriteColourLine("");
  ShowWhereLooked(directory, dosfiles::kModuleProgramName);
  WriteColourLine("  `0QUOX.BAT would start it there, so LORD could never run The Zembrel.");
  WriteColourLine("  Start quoxcfg in the module's directory, or name that directory with");
  WriteColourLine("  --module-dir DIR.  Nothing was changed.");
  WriteColourLine("");
  PauseForKey(state);
}

// Locks the directory that `dos_file` lies in; false when another instance
// holds it. A directory that cannot be opened stops the program.
bool Lock(host::DirectoryLock& lock, const std::string& dos_file) {
  runtime::Failure failure;
  // Held and busy are ordinary answers. A failure leaves the switch, gets the action and the name
  // the operator knows added to its cause, and ends the program.
  switch (dosfiles::LockDirectoryOf(dos_file, 0, &lock, &failure)) {
    case host::DirectoryLock::kHeld:
      return true;
    case host::DirectoryLock::kBusy:
      return false;
    case host::DirectoryLock::kFailed:
      break;
  }
  failure.action = "lock the directory of";
  failure.dos_name = dos_file;
  StopOnFailure(std::move(failure));
  return false;
}

}  // namespace

bool FitsBatchLine(std::string_view directory) {
  for (char c : directory) {
    // Where char is signed, a byte from 128 up would be negative and fail the test for control
    // characters. Byte 130, for example, would count as -126 and be refused, though it is a letter
    // in common DOS code pages. An empty directory passes.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '<' || c == '>' || c == '|') return false;
  }
  return true;
}

bool DrivesAreMapped(InstallerState& state) {
  // This check belongs before those that look up a DOS name, since without a mapped drive they
  // would report a missing file and hide the real cause.
  if (!dosfiles::NoDriveIsMapped()) return true;
  state.report = {Outcome::kNoDriveMap};
  // The message starts from a fixed row, wherever the cursor was; the blank line then puts the
  // heading on row 11.
  console::ConsoleGoto(1, 10);
  WriteColourLine("");
  WriteColourLine("  `4NO DRIVE MAP!");
  WriteColourLine("");
  WriteColourLine("  `0No DOS drive is mapped to a directory of this machine, so there is no");
  WriteColourLine("  telling which directory LORD sees as C:\\LORD\\.  Name DOSBox's");
  WriteColourLine("  configuration with --dosbox-conf FILE, or map the drive with");
  WriteColourLine("  QUOXCFG_DRIVE_C=<directory> (QUOXCFG_DRIVE_C=/ for the host root).");
  WriteColourLine("  Nothing was changed.");
  WriteColourLine("");
  PauseForKey(state);
  return false;
}

bool ModuleProgramIsPresent(InstallerState& state) {
  // The two parts are joined as they are, so program_dir must end in a backslash. Without it the
  // last directory and the file name would run together into one name.
  if (dosfiles::FileIsPresent(state.program_dir + dosfiles::kModuleProgramName)) return true;
  ShowNoModuleProgram(state);
  return false;
}

bool DirectoriesHaveDosNames(InstallerState& state, const BeforeRefusal& before) {
  if (dosfiles::LongNamesAllowed()) return true;
  // The LORD directory is looked at first and the first long name ends the search, so the operator
  // hears of one name at a time.
  for (const String255* directory : {&state.host_dir, &state.program_dir}) {
    dosfiles::LongComponent name;
    if (dosfiles::FindLongComponent(directory->str(), &name)) {
      // Called only on a refusal, and ahead of its text. It must hold something callable, as
      // calling an empty std::function throws.
      before();
      ShowLongName(state, directory->str(), name);
      return false;
    }
  }
  return true;
}

// The temporaries a run that was stopped left behind, which no other
// instance can be writing once the directories are held.
void RemoveLeftTemporaries(const InstallerState& state) {
  // Both directory names must end in a backslash here too, and both locks must be held: otherwise
  // this could delete a file that another instance is still writing.
  for (const char* name : kLordTemporaries) dosfiles::RemoveLeftTemporary(state.host_dir + name);
  dosfiles::RemoveLeftTemporary(state.program_dir + kSettingsTemporary);
}

bool CommandLocks::Take(InstallerState& state, const BeforeRefusal& before) {
  const String255* busy = nullptr;
  // The file names only serve to pick the directory to lock. The second lock is tried only when
  // the first is held, so a null busy afterwards means that both are.
  if (!Lock(lord_, state.host_dir + kModuleListName)) {
    busy = &state.host_dir;
  } else if (!Lock(program_, state.program_dir + kSettingsFileName)) {
    busy = &state.program_dir;
  }
  if (busy == nullptr) {
    RemoveLeftTemporaries(state);
    return true;
  }
  // Let go before the message, which waits for a key: when only the program's directory was busy,
  // the LORD directory would otherwise stay locked for as long as the operator reads.
  lord_.Release();
  before();
  ShowBusy(state, busy->str());
  return false;
}

}  // namespace installer::internal
