// What the commands ask and what they last reported, for a caller that
// answers in the operator's place (the command line's subcommands), and the
// settings such a caller makes. The interactive program sets the marks
// too and never reads them.
#ifndef QUOXCFG_INSTALLER_OUTCOME_H_
#define QUOXCFG_INSTALLER_OUTCOME_H_

#include <optional>
#include <string>

#include "installer/reach.h"
#include "textutil/string255.h"

namespace installer {

// What the program waits for when it next reads a key.
enum class Question {
  kNone,
  kMenu,                 // the main menu's choice
  kLordDirectory,        // the install's "Directory : " prompt
  kModuleListDirectory,  // the uninstall's "Directory :" prompt
  kMore,                 // "<MORE>"
  kAnnounce,             // the announcement question
  kAutoDelete,           // the auto deletion's "$" question
};

// What a command said last about how it ends.
enum class Outcome {
  kNone,
  kNoDirectory,           // the directory entered was empty: the program ends
  kLordNotFound,          // LORD.EXE is not in the directory
  kNoModuleList,          // 3RDPARTY.DAT is not there
  kAlreadyInstalled,      // "WOAH BABY!"
  kNotInstalled,          // "YEOW!  AN ERROR!"
  kLongName,              // a directory name DOS cannot reach ("HOLD IT!")
  kBusy,                  // another instance works in a directory ("BUSY!")
  kNoModuleProgram,       // Zembrel.EXE is not in the module directory
  kRememberedDirRefused,  // QUOXCFG.CFG names a third user's directory
  kNoDriveMap,            // no DOS drive is mapped, so no DOS name leads anywhere
  kInstalled,             // the install is complete
  kUnreached,             // the install wrote its lines, but DOS would not run one of them
  kUninstalled,           // the entry and the maintenance call are gone
};

// An outcome with what it is about, so that a caller can say where: the
// directory concerned as the command had it (the LORD directory, the module
// directory, the busy one) and the file it looked for there ("LORD.EXE"),
// whose DOS name is the two put together; for a name DOS cannot reach, that
// name and why ("ZembrelQuox", "is longer than 8 characters"); for a
// remembered directory not used, that directory, the settings file's DOS
// name and why.
struct Reported {
  Outcome outcome = Outcome::kNone;
  std::string directory;
  std::string file;
  std::string component;
  std::string why;
  Unreached unreached = {};  // kUnreached: the first line DOS would not run
};

Question CurrentQuestion();
Outcome LastOutcome();
const Reported& LastReport();
// Both marks back to kNone.
void ResetOutcome();

// A directory that LoadHostDir gives in place of the default or the stored
// one, cleaned as the prompt cleans a typed answer; none by default.
void SetLordDirectoryAnswer(std::optional<textutil::String255> directory);
const std::optional<textutil::String255>& LordDirectoryAnswer();

// Whether the progress dots and the deletion report are paced for a person
// watching (on by default).
void SetPacing(bool paced);

// Whether the install writes only what of the module is missing, for a
// provisioning script (off by default: as the menu, it refuses where the
// module is listed already).
void SetInstallOnlyWhatIsMissing(bool only_missing);

namespace internal {
void Ask(Question question);
void Report(Reported report);
inline void Report(Outcome outcome) { Report(Reported{outcome}); }
bool Paced();
bool InstallOnlyWhatIsMissing();
}  // namespace internal

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_OUTCOME_H_
