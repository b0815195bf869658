// A finding of the set-up check: one fact about LORD's module files that
// DOS would meet, such as a launcher that is not there, with the file and
// line it was found in. A finding is never a guess: where the check cannot
// tell (a variable, a directory it does not know), it says so in a note,
// which is no finding.
#ifndef QUOXCFG_SETUPCHECK_FINDING_H_
#define QUOXCFG_SETUPCHECK_FINDING_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace setupcheck {

enum class Kind {
  // 3RDPARTY.DAT
  kEntryWithoutText,  // the file ends after an entry's launcher line
  kLauncherNotFound,  // an entry's launcher is not there as DOS sees the files
  kLongName,          // a name on a path is no 8.3 name: DOS cannot reach it
  kListedTwice,       // the same launcher in two entries
  kLineEnd,           // lines that do not end in CR LF
  kTextAfterCtrlZ,    // text that LORD never reads, after an end-of-text mark
  // MAINT.BAT and the batch launchers
  kBatchWithoutCall,   // a batch file started without CALL, with lines after it
  kEndsAfterCall,      // a CALL in a COMMAND /C shell, which ends when the call returns
  kProgramNotFound,    // a program or batch file named that is not there
  kDriveNotMapped,     // a change to a drive that is not there
  kDirectoryNotFound,  // a CD to a directory that is not there
  kLabelNotFound,      // a GOTO to a label the file does not have
  kConditionNotRead,   // an IF the shell cannot read
  kArgumentNotPassed,  // a launcher given an argument that never passes %1 on
  kUnreadable,         // a file named that cannot be read
  // The Zembrel itself, as the status sees it
  kNotInstalled,
  kPartMissing,
  kLeftBehind,
  // Where the check cannot tell: no finding.
  kNote,
};

// The name a kind has in the lines and the JSON document ("launcher-not-found").
std::string_view KindName(Kind kind);

struct Finding {
  Kind kind = Kind::kLauncherNotFound;
  std::string file;       // the DOS name of the file the finding is in (code page 437)
  uint64_t line = 0;      // its line there; 0 when it is about no line
  std::string dos_name;   // the DOS name it is about (code page 437); may be empty
  std::string host_path;  // where that name leads on the host (UTF-8); "" when nowhere
  // What was found, as the terminal shows it: UTF-8 with every name from a
  // file already made visible (textutil's VisibleText, VisibleHostText).
  std::string message;
  std::string file_host;  // where the file is on the host (UTF-8); "" when nowhere
};

using FindingSink = std::function<void(const Finding&)>;

// The finding as one line (no line end), with every name visible, as
// compilers write theirs so that an editor opens the file at the line: the
// file's host path (its DOS name when it has none), the line, the kind:
// "/srv/dos/c/LORD/3RDPARTY.DAT:4: launcher-not-found: C:\LORD\GONE.BAT
// (/srv/dos/c/LORD/GONE.BAT): it is not there".
std::string FindingLine(const Finding& finding);

// A DOS name and a host path as messages show them.
std::string Shown(std::string_view dos_name);
std::string ShownHost(std::string_view host_path);
// A name from a file as a message shows it, cut when it is long:
// "C:\LORD\AAAA... (300 characters)".
std::string ShownCut(std::string_view dos_name);
std::string ShownCutHost(std::string_view host_path);

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_FINDING_H_
