/*
 * Turns the ending of a subcommand into one line of text for the operator. EndLine chooses by exit
 * code: a finished command gives an empty text, a run-time error goes to FailureLine or to its
 * bare number, and the outcomes of a command go to OutcomeLine, which fills its phrases from the
 * report. DOS names are looked up while the line is built, so the host path shown beside a name
 * follows the drive map and the directories as they are at that moment, not as they were when the
 * command ran.
 */
#include "cli/end_line.h"

#include "cli/options.h"
#include "dosfiles/path_lookup.h"
#include "installer/directory_text.h"
#include "installer/not_found.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

using dosfiles::PathLookup;
using installer::Reported;

// DOS names are code page 437, host paths UTF-8; standard error gets them
// as the screen shows them: a name that another user chose holds no control
// sequence for the operator's terminal.
std::string Dos(const std::string& cp437) { return textutil::VisibleText(cp437); }
std::string Host(const std::string& utf8) { return textutil::VisibleHostText(utf8); }

// Takes a look-up already made, so that NotFound draws both the host path and the reason from the
// same one.
std::string Named(const std::string& dos_name, const PathLookup& lookup) {
  return textutil::VisibleNames(dos_name, lookup.host_path);
}

std::string Named(const std::string& dos_name) {
  return Named(dos_name, dosfiles::LookUpDosPath(dos_name));
}

// ", but there is no directory ..." after a name looked for, when it says why.
std::string ButWhy(const PathLookup& lookup) {
  // The command reported the file missing although the look-up finds it, so what remains to be
  // said is that it cannot be read.
  if (lookup.result == PathLookup::kFound) return ", which is no file this user can read";
  const std::string why = dosfiles::WhyNothingIsThere(lookup);
  return why.empty() ? "" : ", but " + why;
}

// "LORD.EXE not found: looked for C:\LORDLORD.EXE (/srv/dos/c/LORDLORD.EXE);
// a directory must end in a backslash, ...".
std::string NotFound(const Reported& report, const std::string& hint = "") {
  // Joined without adding a separator: C:\LORD and LORD.EXE give C:\LORDLORD.EXE, and the line
  // shows that name so that the lost backslash can be seen.
  const std::string name = report.directory + report.file;
  const PathLookup lookup = dosfiles::LookUpDosPath(name);
  std::string line = report.file + " not found: looked for " + Named(name, lookup) + ButWhy(lookup);
  // A hint replaces the advice about the backslash; the line never carries both.
  if (!hint.empty()) {
    line += "; " + hint;
  } else if (installer::LacksEndingBackslash(report.directory)) {
    // A shell takes the backslashes of an unquoted C:\LORD\ for escapes.
    line +=
        "; a directory must end in a backslash, and on the command line be quoted: "
        "--lord-dir '" +
        Dos(installer::WithEndingBackslash(report.directory)) + "'";
  }
  return line;
}

// Not installed: nothing of it in the directory, or no entry in the list.
std::string NotInstalled(const Ending& ending) {
  const Reported& report = ending.report;
  // An empty file name means that the directory as a whole was examined; otherwise the report
  // names the list that has no entry.
  if (report.file.empty()) {
    return "not installed in " + Named(report.directory) +
           (ending.parts.empty() ? "" : "; " + ending.parts);
  }
  return "not installed: " + Named(report.directory + report.file) +
         " holds no entry of The Zembrel";
}

// The report's `why` stands in mid-sentence after the directory's name, so it has to be a phrase
// that reads on from there.
std::string NoDosName(const Reported& report) {
  return "no DOS name: the directory name " + Dos(report.component) + " in " +
         Named(report.directory) + " " + report.why +
         ", and DOS knows only 8.3 names; nothing was changed (QUOXCFG_LONG_NAMES=1 for a DOS "
         "with long file names)";
}

// "installed, but DOS would not run all of it: C:\LORD\MAINT.BAT (...)
// line 2, tavern.bat /M, starts a batch file without CALL, ...; write
// there: call tavern.bat /M".
std::string Unreached(const installer::Unreached& unreached) {
  std::string line = "installed, but DOS would not run all of it: " + Named(unreached.file) +
                     " line " + std::to_string(unreached.line) + ", " + Dos(unreached.text) + ", " +
                     unreached.why;
  if (!unreached.fix.empty()) line += "; write there: " + Dos(unreached.fix);
  return line;
}

// Every name here comes from `report`, so a command must have filled the members its exit code
// uses.
std::string OutcomeLine(const Ending& ending) {
  const Reported& report = ending.report;
  switch (ending.exit_code) {
    case runtime::kExitAlreadyInstalled:
      return "already installed: " + Named(report.directory + report.file) +
             " lists The Zembrel; uninstall it first";
    case runtime::kExitNotInstalled:
      return NotInstalled(ending);
    case runtime::kExitLordNotFound:
      return NotFound(report, ending.hint);
    // No hint is passed, so the advice about a missing backslash can still come before the remark
    // on LORD.
    case runtime::kExitNoModuleList:
      return NotFound(report) + "; LORD makes it when the first player plays";
    case runtime::kExitBusy:
      return "busy: another quoxcfg is working in " + Named(report.directory) +
             "; nothing was changed, try again when it is done";
    case runtime::kExitLongName:
      return NoDosName(report);
    case runtime::kExitNoDirectory:
      return "no LORD directory: the one given, or the one kept in QUOXCFG.CFG, is empty; "
             "give it with --lord-dir 'C:\\LORD\\'";
    case runtime::kExitPartlyInstalled:
      return "partly installed in " + Named(report.directory) + ": " + ending.parts;
    case runtime::kExitFindings:
      return "found " + ending.parts + " in LORD's module set-up in " + Named(report.directory) +
             "; standard output says what and where";
    // Here `file` is looked up by itself, not joined to the directory: it is the file that names
    // the directory.
    case runtime::kExitLordDirUntrusted:
      return "not using the LORD directory " + Named(report.directory) + " that " +
             Named(report.file) + " names: it " + report.why +
             "; nothing was changed: give the LORD directory with --lord-dir 'C:\\LORD\\'";
    case runtime::kExitUnreached:
      return Unreached(report.unreached);
    case runtime::kExitNoDriveMap:
      return "no drive map: no DOS drive is mapped to a directory of this machine, so nothing "
             "was changed; name DOSBox's configuration with --dosbox-conf FILE, or map a drive "
             "with QUOXCFG_DRIVE_C=<host directory> (QUOXCFG_DRIVE_C=/ for the host root)";
    case runtime::kExitNoModuleProgram:
      return NotFound(report) +
             "; QUOX.BAT would start it there, so nothing was changed: start quoxcfg in the "
             "module's directory, or name that directory with --module-dir DIR";
    // An exit code without a case gets an empty text, just like a finished command, so a new code
    // needs its own case above.
    default:
      break;
  }
  return "";
}

}  // namespace

// Empty without an action to name, which makes EndLine fall back to the error's number.
std::string FailureLine(const runtime::Failure& failure) {
  if (!failure || failure.action.empty()) return "";
  return "cannot " + failure.action + " " +
         textutil::VisibleNames(failure.dos_name, failure.host_path) + ": " +
         Host(runtime::Reason(failure));
}

std::string EndLine(const Ending& ending) {
  const int code = ending.exit_code;
  if (code == runtime::kExitDone) return "";
  if (code == runtime::kExitBreak) return "stopped by Ctrl-C";
  if (runtime::IsDosError(code)) {
    const std::string line = FailureLine(ending.failure);
    if (!line.empty()) return line;
    // Just enough for the 28 characters before the number, the 11 of the longest 32-bit int and
    // the closing zero; a longer text needs a larger array.
    char text[40];
    std::snprintf(text, sizeof text, "stopped with run-time error %03d", code);
    return text;
  }
  // Passed on as the caller wrote it, without the VisibleText step that names get.
  if (code == runtime::kExitInternal) return ending.unanswered;
  return OutcomeLine(ending);
}

}  // namespace cli
