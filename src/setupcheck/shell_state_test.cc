/*
 * Checks how ShellState resolves names and how its knowledge shrinks. The first test resolves a
 * table of names from one fixed directory; the second changes drives and directories step by step,
 * then merges two states that differ, so each of its checks depends on the steps before it.
 */
#include "setupcheck/shell_state.h"

#include <gtest/gtest.h>

namespace setupcheck {
namespace {

TEST(ShellStateTest, NamesTakeTheirDriveAndDirectoryFromWhereDosStands) {
  const ShellState lord = ShellState::In("C:\\LORD\\");
  struct Row {
    const char* name;
    Absolute::Result result;
    const char* absolute;
  } const rows[] = {
      {"QUOX.BAT", Absolute::kKnown, "C:\\LORD\\QUOX.BAT"},
      {".\\IGM\\..\\QUOX.BAT", Absolute::kKnown, "C:\\LORD\\QUOX.BAT"},
      {"..\\..\\..\\X.BAT", Absolute::kKnown, "C:\\X.BAT"},
      {"\\DOORS\\X.BAT", Absolute::kKnown, "C:\\DOORS\\X.BAT"},
      {"\\\\DOORS//X.BAT", Absolute::kKnown, "C:\\DOORS\\X.BAT"},
      {"c:x.bat", Absolute::kKnown, "C:\\LORD\\x.bat"},
      {"D:\\IGM\\X.BAT", Absolute::kKnown, "D:\\IGM\\X.BAT"},
      // D:'s directory is whatever an earlier program left it at.
      {"D:X.BAT", Absolute::kUnknown, ""},
      // A "drive" that is no letter names nothing, whatever byte it is.
      {"\\:X Y", Absolute::kNoName, ""},
      {"\xff:X", Absolute::kNoName, ""},
      {"[:X", Absolute::kNoName, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Absolute absolute = lord.AbsoluteOf(row.name);
    EXPECT_EQ(absolute.result, row.result) << absolute.why;
    // Unknown and impossible names must leave the name empty, so a caller cannot take half a name
    // for a whole one.
    EXPECT_EQ(absolute.name, row.absolute);
  }
  EXPECT_EQ(lord.Current().name, "C:\\LORD");
  // The name starts at the root, but a fresh state knows no drive to put before it.
  EXPECT_EQ(ShellState().AbsoluteOf("\\X.BAT").result, Absolute::kUnknown);
}

TEST(ShellStateTest, DrivesKeepTheirOwnDirectoriesAndAMergeKeepsWhatBothKnow) {
  ShellState state = ShellState::In("C:\\LORD");
  state.ChangeDirectory("D:\\DOORS\\QUOX");
  EXPECT_EQ(state.Current().name, "C:\\LORD");  // a CD on another drive does not go there
  state.ChangeDrive('d');
  EXPECT_EQ(state.Current().name, "D:\\DOORS\\QUOX");
  EXPECT_EQ(state.AbsoluteOf("C:QUOX.BAT").name, "C:\\LORD\\QUOX.BAT");
  ShellState other = state;
  other.ChangeDirectory("D:\\");
  other.SetPath("Z:\\");
  // Both states agree on drive D: and on C:'s directory, which stay; they differ on D:'s directory
  // and on the PATH, which become unknown.
  state.Merge(other);
  EXPECT_EQ(state.AbsoluteOf("C:QUOX.BAT").name, "C:\\LORD\\QUOX.BAT");
  EXPECT_EQ(state.Current().result, Absolute::kUnknown);
  EXPECT_EQ(state.path(), std::nullopt);
  // The merged state has lost what other still knows, so their keys must differ.
  EXPECT_NE(state.Key(), other.Key());
  EXPECT_EQ(NameKey("c:/lord\\Quox.bat"), "C:\\LORD\\QUOX.BAT");
}

}  // namespace
}  // namespace setupcheck
