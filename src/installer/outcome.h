// What the commands ask and report, for a caller that answers in the
// operator's place (the command line's subcommands), and the settings such
// a caller makes. The installer's state (installer.h) holds them; the menu
// sets the question and the report too and never reads them.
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

// How the commands run for a caller that answers in the operator's place
// (the command line's subcommands); the menu keeps the defaults.
struct CommandSettings {
  // A directory LoadHostDir takes in place of the default or the stored one,
  // cleaned as the prompt cleans a typed answer (SetLordDirectoryAnswer).
  std::optional<textutil::String255> lord_dir_answer;
  // Whether the progress dots and the deletion report are paced for a person
  // watching.
  bool paced = true;
  // Whether the install writes only the parts of the module that are
  // missing, for a provisioning script; off, it refuses where the module is
  // listed already, as the menu does.
  bool only_missing = false;
  // The check the install runs after its steps (reach.h); none runs no check.
  ReachCheck reach_check;
};

// Cleans `directory` as the prompt cleans a typed answer and keeps it as the
// answer LoadHostDir takes; nullopt keeps none.
void SetLordDirectoryAnswer(CommandSettings& settings,
                            std::optional<textutil::String255> directory);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_OUTCOME_H_
