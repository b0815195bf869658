/*
 * Checks how places resolve names and how they change. The first test resolves a table of names
 * from one fixed directory; the second changes a single place step by step, so its expectations
 * depend on the order of the calls before them.
 */
#include "setupcheck/dos_place.h"

#include <gtest/gtest.h>

namespace setupcheck {
namespace {

// The place is built with a trailing backslash, which must leave no trace in the results.
TEST(DosPlaceTest, NamesTakeTheirDriveAndDirectoryFromWhereDosStands) {
  const Place lord = Place::In("C:\\LORD\\");
  struct Row {
    const char* name;
    std::optional<std::string> absolute;
  } const rows[] = {
      {"QUOX.BAT", "C:\\LORD\\QUOX.BAT"},
      {".\\IGM\\..\\QUOX.BAT", "C:\\LORD\\QUOX.BAT"},
      {"..\\..\\..\\X.BAT", "C:\\X.BAT"},
      {"\\DOORS\\X.BAT", "C:\\DOORS\\X.BAT"},
      {"c:x.bat", "C:\\LORD\\x.bat"},
      {"D:\\IGM\\X.BAT", "D:\\IGM\\X.BAT"},
      // D:'s directory is whatever an earlier program left it at.
      {"D:X.BAT", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(lord.Absolute(row.name), row.absolute);
  }
  EXPECT_EQ(lord.Current(), "C:\\LORD");
  // A rooted name still needs a drive, and an empty place has none.
  EXPECT_EQ(Place().Absolute("\\X.BAT"), std::nullopt);
}

TEST(DosPlaceTest, DrivesKeepTheirOwnDirectories) {
  Place place = Place::In("C:\\LORD");
  place.ChangeDirectory("D:\\DOORS\\QUOX");
  EXPECT_EQ(place.Current(), "C:\\LORD");  // a CD to another drive does not go there
  place.ChangeDrive('D');
  EXPECT_EQ(place.Current(), "D:\\DOORS\\QUOX");
  EXPECT_EQ(place.Absolute("C:QUOX.BAT"), "C:\\LORD\\QUOX.BAT");
  // The 0 means the current drive, D: by now, so C: must keep its directory.
  place.ForgetDirectory(0);
  EXPECT_EQ(place.Current(), std::nullopt);
  EXPECT_EQ(place.Absolute("C:QUOX.BAT"), "C:\\LORD\\QUOX.BAT");
  place.Forget();
  // A full name resolves even when nothing is known, because it brings its own drive and begins at
  // the root.
  EXPECT_EQ(place.Absolute("C:\\LORD"), "C:\\LORD");
  EXPECT_EQ(place.Absolute("\\LORD"), std::nullopt);
  EXPECT_EQ(NameKey("c:/lord\\Quox.bat"), "C:\\LORD\\QUOX.BAT");
}

}  // namespace
}  // namespace setupcheck
