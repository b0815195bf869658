// The numbers the program ends with, in one table: the DOS error numbers a
// failed file operation carries (and the run-time error stop ends with),
// the command line's own exit codes, and the ends by Ctrl-C and by signal.
// No two of them share a number, so an exit code always says which end it
// was.
#ifndef QUOXCFG_RUNTIME_EXIT_CODES_H_
#define QUOXCFG_RUNTIME_EXIT_CODES_H_

#include <string_view>

namespace runtime {

// DOS error numbers, as DOS and the Pascal run time number them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidAccessCode = 12;  // a mode byte DOS does not know
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kOutOfMemory = 203;

// Whether `code` is a number the run-time error stop ends with.
bool IsDosError(int code);
// The DOS error's own words ("file not found"); "DOS error" for a number
// without words.
std::string_view DosErrorWords(int dos_error);

// The command line's exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitCannotStart = 1;
// No subcommand ends with it any more: an install of a module in place is
// done, having written what was missing.
inline constexpr int kExitAlreadyInstalled = 10;
inline constexpr int kExitNotInstalled = 11;
inline constexpr int kExitLordNotFound = 12;
inline constexpr int kExitNoModuleList = 13;
inline constexpr int kExitBusy = 14;
inline constexpr int kExitLongName = 15;
inline constexpr int kExitNoDirectory = 16;
inline constexpr int kExitPartlyInstalled = 17;
inline constexpr int kExitNoModuleProgram = 18;
inline constexpr int kExitFindings = 19;
inline constexpr int kExitUnreached = 20;
inline constexpr int kExitNoDriveMap = 21;
inline constexpr int kExitLordDirUntrusted = 22;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInternal = 70;

// A Ctrl-Break at a key wait or during output (Ctrl-C for a script).
inline constexpr int kExitBreak = 255;
// Ended by the signal `sig`, as a shell reports it. Safe in a signal
// handler.
constexpr int ExitForSignal(int sig) { return 128 + sig; }

}  // namespace runtime

#endif  // QUOXCFG_RUNTIME_EXIT_CODES_H_
