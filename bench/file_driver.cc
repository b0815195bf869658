// Runs one of the installer's file steps on a host file, the way the program
// would, for timing beside the shell tools that do the same job:
//
//   file_driver filter FILE [--module-list]
//       FilterEntryLines(FILE, FILE's directory + BENCH.HOL): FILE is replaced
//       by a copy without the module's lines, read as MAINT.BAT is (our
//       calls) or, with --module-list, as 3RDPARTY.DAT is (our entries).
//   file_driver announce DIR [--close-in-step]
//       AnnounceModule with DIR as the LORD directory: the news item appended
//       to DIR/LOGNOW.TXT, the bar conversation in DIR/Bar.txt rotated.
//
// Prints on standard error the time of the step itself, until the program
// would go on to its next screen ("step_seconds S"), and its peak resident
// memory ("peak_rss_kib N"). The files a step replaced are let go of in the
// background, after the step; with --close-in-step the step waits for that,
// as the program did when it closed them itself.
// Exit code 0, or the run-time error's number when a file step failed.
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dosfiles/dos_path.h"
#include "fake_terminal.h"
#include "host/late_close.h"
#include "installer/announce.h"
#include "installer/installer.h"
#include "installer/uninstall_command.h"
#include "runtime/program_end.h"

namespace {

std::string DosPathOf(const char* host_path) {
  char resolved[PATH_MAX];
  if (realpath(host_path, resolved) == nullptr) {
    std::perror(host_path);
    std::exit(2);
  }
  std::string dos = dosfiles::HostToDosPath(resolved);
  if (dos.empty()) {
    std::fprintf(stderr, "%s lies on no mapped drive\n", resolved);
    std::exit(2);
  }
  return dos;
}

std::string DirectoryOf(const std::string& dos_path) {
  return dos_path.substr(0, dos_path.find_last_of('\\') + 1);
}

int Usage(const char* self) {
  std::fprintf(stderr, "usage: %s filter FILE [--module-list] | announce DIR [--close-in-step]\n",
               self);
  return 2;
}

bool HasOption(int argc, char** argv, std::string_view option) {
  return argc > 3 && std::string_view(argv[3]) == option;
}

// The step the command line names; false when there is none of that name.
bool RunStep(int argc, char** argv) {
  const std::string_view step = argv[1];
  if (step == "filter") {
    const std::string source = DosPathOf(argv[2]);
    installer::InstallerState state;
    installer::FilterEntryLines(state, source, DirectoryOf(source) + "BENCH.HOL",
                                HasOption(argc, argv, "--module-list")
                                    ? installer::LordFile::kModuleList
                                    : installer::LordFile::kMaintenance);
  } else if (step == "announce") {
    installer::AnnounceModule(textutil::String255(DosPathOf(argv[2]) + "\\"));
    if (HasOption(argc, argv, "--close-in-step")) host::WaitForLateCloses();
  } else {
    return false;
  }
  return true;
}

void ReportPeakMemory() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(argv[0]);
  // Nothing is shown and every question gets Enter: only the file work is
  // measured.
  testing_support::FakeTerminal terminal(testing_support::FakeTerminal::WhenKeysRunOut::kEnter);
  console::ConsoleInit(&terminal);
  // C: is the host root, so that any host file has a DOS name.
  ::setenv("QUOXCFG_DRIVE_C", "/", 1);
  dosfiles::InitDriveMap();
  int exit_code = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    if (!RunStep(argc, argv)) return Usage(argv[0]);
  } catch (const runtime::ProgramEnd& end) {
    exit_code = end.exit_code;
    std::fprintf(stderr, "ended with exit code %d\n", exit_code);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "step_seconds %.6f\n", took.count());
  ReportPeakMemory();
  return exit_code;
}
