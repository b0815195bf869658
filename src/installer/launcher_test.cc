#include "installer/launcher.h"

#include <unistd.h>

#include <climits>

#include "installer/module_lines.h"
#include "installer_fixture.h"

namespace installer_testing {
namespace {

// Runs with the working directory at the root of drive C:, so that
// directories without a drive name C: too.
class LauncherTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    ASSERT_TRUE(cwd_.ChangeTo(temp().Path("C")));
    dosfiles::InitDriveMap();
  }
  ScopedWorkingDirectory cwd_;
};

TEST_F(LauncherTest, WritesTheLauncherForEachKindOfDirectory) {
  struct Case {
    const char* host_dir;
    const char* program_dir;
    const char* bytes;
  } cases[] = {
      {"C:\\LORD\\", "D:\\DOORS\\QUOX\\",
       "@ECHO OFF\r\nD:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD"},
      {"\\LORD\\", "D:\\DOORS\\QUOX\\",
       "@ECHO OFF\r\nD:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nCD\\LORD"},
      {"C:\\LORD\\", "\\DOORS\\QUOX\\",
       "@ECHO OFF\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD"},
      {"LORD\\", "DOORS\\QUOX\\", "@ECHO OFF\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nCD\\LORD"},
      {"C:\\", "C:\\QUOX\\", "@ECHO OFF\r\nC:\r\nCD\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\"},
      // Only one of two trailing backslashes goes.
      {"C:\\LORD\\\\", "C:\\QUOX\\",
       "@ECHO OFF\r\nC:\r\nCD\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD\\"},
      // A percent sign is doubled so the command interpreter reads it as one.
      {"C:\\LORD\\", "C:\\50%OFF\\",
       "@ECHO OFF\r\nC:\r\nCD\\50%%OFF\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host_dir) + " " + c.program_dir);
    std::string launcher =
        std::string(c.host_dir) == "C:\\" ? temp().Path("C/QUOX.BAT") : Lord("QUOX.BAT");
    // An older, longer launcher: nothing of it may survive.
    WriteFileBytes(launcher, std::string(300, 'x') + "\r\n");
    installer::InstallerState state;
    state.host_dir = textutil::String255(c.host_dir);
    state.program_dir = textutil::String255(c.program_dir);
    installer::WriteLauncherBatch(state);
    EXPECT_EQ(ReadFileBytes(launcher), c.bytes);
  }
}

TEST_F(LauncherTest, AppendsTheMaintenanceCallOnALineOfItsOwnUnlessItIsThere) {
  const std::string call = "call quox.bat /M\r\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, call},
      {"empty", "", call},
      {"ended lines", "@ECHO OFF\r\nCLEAN.EXE\r\n", "@ECHO OFF\r\nCLEAN.EXE\r\n" + call},
      {"last line unended", "@ECHO OFF\r\nCLEAN.EXE", "@ECHO OFF\r\nCLEAN.EXE\r\n" + call},
      {"LF only", "@echo off\nclean\n", "@echo off\nclean\n" + call},
      {"Ctrl-Z at the end", "CLEAN.EXE\r\n\x1a", "CLEAN.EXE\r\n" + call},
      // A second install finds its call already there, in either form.
      {"called already", "@ECHO OFF\r\n" + call + "CLEAN.EXE\r\n",
       "@ECHO OFF\r\n" + call + "CLEAN.EXE\r\n"},
      {"the old form", "  @QUOX.BAT /M\r\n", "  @QUOX.BAT /M\r\n"},
      {"without the extension", "CALL Quox /M\r\n", "CALL Quox /M\r\n"},
      // Comments, other commands and other modules do not call it.
      {"REM", "REM quox.bat /M\r\n", "REM quox.bat /M\r\n" + call},
      {"::", "\t:: call quox.bat /M\r\n", "\t:: call quox.bat /M\r\n" + call},
      {"another command", "ECHO quox.bat\r\n", "ECHO quox.bat\r\n" + call},
      {"another module", "call squox.bat /M\r\n", "call squox.bat /M\r\n" + call},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Lord("MAINT.BAT").c_str());
    if (c.before) WriteFileBytes(Lord("MAINT.BAT"), *c.before);
    state().host_dir = "C:\\LORD\\";
    installer::AddMaintenanceCall(state());
    EXPECT_EQ(ReadFileBytes(Lord("MAINT.BAT")), c.after);
  }
}

}  // namespace
}  // namespace installer_testing
