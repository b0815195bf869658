// quoxcfg: installs the Zembrel into LORD, or takes it out again.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/ncurses_terminal.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/program_dir.h"
#include "installer/installer.h"
#include "runtime/program_end.h"
#include "screen/screen_services.h"

namespace {

// An internal failure (memory exhausted, an exception): no DOS error number,
// so that a script never takes it for one of the run-time error stops.
constexpr int kInternalFailure = 70;

// What the exception being handled says of itself.
std::string InternalFailureText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string problem;
  if (!console::CheckTerminalUsable(&problem)) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return 1;
  }
  dosfiles::InitDriveMap();
  problem = dosfiles::ProgramDirectoryProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return 1;
  }
  console::NcursesTerminal terminal;
  if (!terminal.Start(&problem)) {
    std::fprintf(stderr, "quoxcfg: %s\n", problem.c_str());
    return 1;
  }
  console::ConsoleInit(&terminal);
  try {
    screen::InitScreenServices();
    installer::RunInstaller();
  } catch (const runtime::ProgramEnd& end) {
    terminal.Shutdown(end.style, console::ConsoleView());
    return end.exit_code;
  } catch (...) {
    // RunInstaller never returns: the program ends only through ProgramEnd,
    // or here.
    terminal.Shutdown(runtime::EndStyle::kRestoreCaller, console::ConsoleView());
    std::fprintf(stderr, "quoxcfg: internal error: %s\n", InternalFailureText().c_str());
    return kInternalFailure;
  }
}
