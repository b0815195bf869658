/*
 * Checks the batch line reader against tables and single examples. The first test runs each row
 * through ParseBatchLine and compares all three fields, so a row also states which fields stay
 * empty. The second covers the search for %1 and the insertion of CALL, both of which work on the
 * raw line without parsing it.
 */
#include "setupcheck/batch_line.h"

#include <gtest/gtest.h>

namespace setupcheck {
namespace {

// Each row: a batch line, and what the command interpreter makes of it.
using K = BatchKind;
// `word` and `rest` are compared exactly, including letter case: a program's name keeps the case
// it was typed in, while a drive letter comes back in upper case.
struct LineRow {
  const char* line;
  BatchKind kind;
  const char* word;
  const char* rest;
};
// Several rows come in pairs that differ in one detail, such as "REM." beside "remark.bat", to pin
// down where a command's name ends. "if broken" has no == and no keyword, so its command is empty.
const LineRow kLineRows[] = {
    {"", K::kNothing, "", ""},
    {"   @  ", K::kNothing, "", ""},
    {"rem call x.bat", K::kNothing, "", ""},
    {"REM.", K::kNothing, "", ""},
    {":: x.bat", K::kNothing, "", ""},
    {"@ECHO OFF", K::kInternal, "", ""},
    {"ECHO.", K::kInternal, "", ""},
    {"remark.bat", K::kProgram, "remark.bat", ""},
    {":end here", K::kLabel, "end", ""},
    {"d:", K::kDriveChange, "D", ""},
    {"  D:  ", K::kDriveChange, "D", ""},
    {"CD\\DOORS\\QUOX", K::kChangeDir, "\\DOORS\\QUOX", ""},
    {"cd ..", K::kChangeDir, "..", ""},
    {"CD..", K::kChangeDir, "..", ""},
    {"chdir d:\\igm ", K::kChangeDir, "d:\\igm", ""},
    {"CD", K::kChangeDir, "", ""},
    {"Zembrel.EXE %1", K::kProgram, "Zembrel.EXE", "%1"},
    {"igm.exe/M", K::kProgram, "igm.exe", "/M"},
    {"c:\\doors\\x\\x.bat %1 > nul", K::kProgram, "c:\\doors\\x\\x.bat", "%1 > nul"},
    {"@call quox.bat /M", K::kCall, "quox.bat", "/M"},
    {"lh tsr.com", K::kProgram, "tsr.com", ""},
    {"goto :end", K::kGoto, "end", ""},
    {"if \"%1\"==\"\" goto end", K::kCondition, "", "goto end"},
    {"IF NOT EXIST x.dat CD \\x", K::kCondition, "", "CD \\x"},
    {"if errorlevel 1 x.bat", K::kCondition, "", "x.bat"},
    {"if %1 == /M maint.exe", K::kCondition, "", "maint.exe"},
    {"if broken", K::kCondition, "", ""},
    {"for %%f in (*.bak) do del %%f", K::kCondition, "", "del %%f"},
    {"shift", K::kShift, "", ""},
};

TEST(BatchLineTest, CommandsAsTheInterpreterReadsThem) {
  for (const LineRow& row : kLineRows) {
    // Names the row in a failure message, since the expectations share the same source lines for
    // all rows.
    SCOPED_TRACE(row.line);
    const BatchLine line = ParseBatchLine(row.line);
    EXPECT_EQ(line.kind, row.kind);
    EXPECT_EQ(line.word, row.word);
    EXPECT_EQ(line.rest, row.rest);
  }
}

TEST(BatchLineTest, TheFirstArgumentAndTheFix) {
  EXPECT_TRUE(UsesFirstArgument("Zembrel.EXE %1"));
  EXPECT_TRUE(UsesFirstArgument("set NODE=%1"));
  // Each %% pair is skipped whole, so the 1 behind it is not an argument.
  EXPECT_FALSE(UsesFirstArgument("for %%1 in (a) do echo %%1"));
  // Another argument's number and a % at the very end of the line must both be passed over.
  EXPECT_FALSE(UsesFirstArgument("igm.exe %2 100%"));
  EXPECT_EQ(WithCall("other.bat /M"), "call other.bat /M");
  // The blanks and the @ stay in front of the inserted word.
  EXPECT_EQ(WithCall("  @other.bat"), "  @call other.bat");
}

}  // namespace
}  // namespace setupcheck
