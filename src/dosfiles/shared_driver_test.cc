#include "dosfiles/shared_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_files.h"
#include "dosfiles/dos_path.h"
#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::DeleteIfPresent;
using testing_support::FileExists;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

class SharedDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUOXCFG_DRIVE_C", c_.path().c_str(), 1);
    InitDriveMap();
    WriteFileBytes(c_.Path("LORD/LORD.EXE"), "MZ");
  }
  void TearDown() override {
    unsetenv("QUOXCFG_DRIVE_C");
    InitDriveMap();
  }
  ScopedTempDir c_;
};

TEST_F(SharedDriverTest, OnlyARegularFileThatOpensForReadingIsPresent) {
  WriteFileBytes(c_.Path("LORD/READONLY.DAT"), "x");
  chmod(c_.Path("LORD/READONLY.DAT").c_str(), 0444);
  ASSERT_EQ(mkfifo(c_.Path("LORD/PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("LORD.EXE", c_.Path("LORD/LINK.EXE").c_str()), 0);
  struct Row {
    const char* name;
    bool present;
  };
  const Row rows[] = {
      {"C:\\LORD\\LORD.EXE", true},
      {"c:\\lord\\lord.exe", true},
      {"C:\\LORD\\READONLY.DAT", true},
      {"C:\\LORD\\LINK.EXE", true},
      {"C:\\LORD\\MISSING.EXE", false},
      {"C:\\NOWHERE\\LORD.EXE", false},
      {"C:\\LORD", false},
      {"C:\\LORD\\", false},
      {"C:\\LORD\\PIPE", false},
      {"", false},
      {"Q:\\LORD\\LORD.EXE", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileIsPresent(row.name), row.present) << row.name;
  }
}

TEST_F(SharedDriverTest, ShareSelectorsGiveTheirModeBytesForTheDosVersion) {
  const uint8_t before_dos3[] = {0x00, 0x01, 0x02, 0x00, 0x01};
  const uint8_t dos3[] = {0x20, 0x11, 0x02, 0x40, 0x41};
  for (uint8_t selector = 0; selector < 5; ++selector) {
    EXPECT_EQ(ShareModeByte(selector, 2), before_dos3[selector]) << int{selector};
    EXPECT_EQ(ShareModeByte(selector, 3), dos3[selector]) << int{selector};
    EXPECT_EQ(ShareModeByte(selector, 5), dos3[selector]) << int{selector};
  }
  EXPECT_EQ(ShareModeByte(9), 0x02);  // a selector DOS does not know: compatibility mode
}

// The presence test reads, and every other process may go on writing.
TEST_F(SharedDriverTest, ThePresenceTestReadsBesideAWriter) {
  EXPECT_EQ(ShareModeByte(kInputShareSelector), 0x40);
  EXPECT_EQ(ShareModeByte(kInputShareSelector, 2), 0x00);
  const int writer = open(c_.Path("LORD/LORD.EXE").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(FileIsPresent("C:\\LORD\\LORD.EXE"));
  EXPECT_EQ(write(writer, "x", 1), 1);  // the writer is not stopped
  close(writer);
}

TEST_F(SharedDriverTest, HandleOpenReportsDosErrors) {
  uint16_t handle = 0;
  EXPECT_EQ(HandleOpen("C:\\LORD\\NONE", 0x40, &handle).dos_error, 2);
  EXPECT_EQ(handle, 0xFFFF);
  EXPECT_EQ(HandleOpen("C:\\NONE\\LORD.EXE", 0x40, &handle).dos_error, 3);
  EXPECT_EQ(handle, 0xFFFF);
  EXPECT_EQ(HandleOpen("C:\\LORD\\LORD.EXE", 0x07, &handle).dos_error, 12);
  EXPECT_FALSE(HandleOpen("C:\\LORD\\LORD.EXE", 0x40, &handle));
  ASSERT_NE(handle, 0xFFFF);
  HandleClose(handle);
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);  // closed
}

TEST_F(SharedDriverTest, APresentFileCanBeReadThroughTheDriver) {
  WriteFileBytes(c_.Path("LORD/3RDPARTY.DAT"), "first\r\nsecond\r\n");
  TextFileRecord file;
  AssignShared(file, "C:\\LORD\\3RDPARTY.DAT");
  EXPECT_EQ(file.name, "C:\\LORD\\3RDPARTY.DAT");
  EXPECT_FALSE(Reset(file));
  std::string line;
  EXPECT_FALSE(ReadLine(file, &line));
  EXPECT_EQ(line, "first");
  EXPECT_FALSE(Close(file));
}

TEST_F(SharedDriverTest, DeleteIfPresentDeletesOnlyWhatIsThere) {
  EXPECT_FALSE(DeleteIfPresent("C:\\LORD\\NONE.TXT"));
  EXPECT_FALSE(DeleteIfPresent("c:\\lord\\lord.exe"));
  EXPECT_FALSE(FileExists(c_.Path("LORD/LORD.EXE")));

  // A refused deletion is the caller's to report.
  WriteFileBytes(c_.Path("LORD/KEEP.TXT"), "x");
  chmod(c_.Path("LORD").c_str(), 0555);
  const Failure refused = DeleteIfPresent("C:\\LORD\\KEEP.TXT");
  chmod(c_.Path("LORD").c_str(), 0755);
  if (geteuid() != 0) {
    EXPECT_EQ(refused.dos_error, 5);
    EXPECT_TRUE(FileExists(c_.Path("LORD/KEEP.TXT")));
  }
}

}  // namespace
}  // namespace dosfiles
