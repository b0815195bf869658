// A LORD tree on drive C: in a fresh temporary directory, the program in
// C:\DOORS\QUOX\, a fake terminal with scripted keys and a clock that makes
// every pause end at once. Run() starts the installer and returns how the
// program ended.
#ifndef QUOXCFG_TESTS_SUPPORT_INSTALLER_FIXTURE_H_
#define QUOXCFG_TESTS_SUPPORT_INSTALLER_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "console/screen_services.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/program_dir.h"
#include "fake_terminal.h"
#include "host/clock.h"
#include "installer/installer.h"
#include "installer/menu.h"
#include "lord_samples.h"
#include "program_end.h"
#include "runtime/program_end.h"
#include "temp_dir.h"

namespace installer_testing {

using namespace testing_support;

// Every reading is a second later than the one before: pauses end at once.
inline int32_t RacingClock() {
  static int32_t now = 0;
  now = (now + 100) % host::kHundredthsPerDay;
  return now;
}

// A screen row holding `text` and blanks after it.
inline std::string Padded(const std::string& text) {
  return text + std::string(text.size() < 80 ? 80 - text.size() : 0, ' ');
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<ScopedTempDir>();
    Prepare();
  }
  void TearDown() override {
    state_.reset();  // closes anything a stopped run left open
    host::SetClockSource(nullptr);
    dosfiles::SetProgramPathForTest("");
    unsetenv("QUOXCFG_DRIVE_C");
    dosfiles::InitDriveMap();
  }

  // A new start of the program on the same files.
  void Restart() {
    InstallerTest::TearDown();
    Prepare();
  }
  // A new start on a tree of its own, for the next row of a table.
  void StartAfresh() {
    TearDown();
    SetUp();
  }

  ScopedTempDir& temp() { return *temp_; }
  // The installer's state of the run in progress.
  installer::InstallerState& state() { return *state_; }
  const ScopedTempDir& temp() const { return *temp_; }

  void Prepare() {
    MakeDirs(Lord(""));
    MakeDirs(ModuleDir(""));
    setenv("QUOXCFG_DRIVE_C", temp().Path("C").c_str(), 1);
    dosfiles::InitDriveMap();
    PlaceProgramIn(ModuleDir(""));
    host::SetClockSource(&RacingClock);
    console::ConsoleInit(&terminal_);
    colourtext::ScreenAnsiMemory() = {};
    state_.emplace();
    state_->screen_services.InitScreenServices();
  }

  // The program and the module's own program in a host directory, which
  // is then the program's directory.
  void PlaceProgramIn(const std::string& dir) {
    MakeDirs(dir);
    WriteFileBytes(dir + "/quoxcfg",
                   "\x7f"
                   "ELF");
    WriteFileBytes(dir + "/ZEMBREL.EXE", "MZ");
    dosfiles::SetProgramPathForTest(dir + "/quoxcfg");
  }

  // Host paths of the LORD directory C:\LORD\ and the module's directory.
  std::string Lord(const std::string& name) const { return temp().Path("C/LORD/" + name); }
  std::string ModuleDir(const std::string& name) const {
    return temp().Path("C/DOORS/QUOX/" + name);
  }

  // A LORD directory that is ready for a first install.
  void MakeLordTree(const std::string& module_list = "") {
    WriteFileBytes(Lord("LORD.EXE"), "MZ");
    WriteFileBytes(Lord("3RDPARTY.DAT"), module_list);
  }

  // Runs the program until it ends. A run that asks for more keys than the
  // script holds fails the test.
  runtime::ProgramEnd Run() {
    try {
      if (auto end = EndOf([this] { installer::RunInstaller(state()); })) return *end;
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the program waited for a key the test did not script";
    }
    return {-1, runtime::EndStyle::kLeaveVisible};
  }

  // Runs the program until it waits for a key the script does not hold, to
  // look at the screen in the middle of a run.
  void RunUntilWaiting() {
    try {
      if (auto end = EndOf([this] { installer::RunInstaller(state()); })) {
        ADD_FAILURE() << "the program ended with code " << end->exit_code;
      }
    } catch (const KeysExhausted&) {
    }
  }

  // The first row of the screen that holds `text`, or 0.
  int RowOf(const std::string& text) const {
    for (int row = 1; row <= console::kRows; ++row) {
      if (ScreenRow(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  std::unique_ptr<ScopedTempDir> temp_;
  std::optional<installer::InstallerState> state_;
  FakeTerminal terminal_;
};

}  // namespace installer_testing

#endif  // QUOXCFG_TESTS_SUPPORT_INSTALLER_FIXTURE_H_
