/*
 * Runs tables of batch lines through the parser, the label search and the % expansion, and
 * compares the results with the shell's reading. Parsing and expansion are tested apart: a line
 * given to ParseBatchLine counts as expanded already, so a %1 in it is plain text, while the
 * expansion rows show the marks ExpandLine leaves. Every loop puts the row's line in the failure
 * trace, so a new case needs only a new row.
 */
#include "setupcheck/batch_line.h"

#include <gtest/gtest.h>

namespace setupcheck {
namespace {

// Each row: an expanded batch line, and what DOSBox 0.74-3's shell makes
// of it (a probe program showed which ran, with which arguments).
using K = BatchKind;
// Both texts are compared with a std::string, so a kind that leaves one empty has "" here, never a
// null pointer.
struct LineRow {
  const char* line;
  BatchKind kind;
  const char* word;
  const char* rest;
};
// A program's rest keeps the blank after the name: "a.exe x|more" gives " x", with the pipe gone.
// CALL, LH and CD drop that blank. PATH drops a = too, but GOTO keeps it, so "goto=end" names the
// label "=end". IF lines have no row here, since the loop over this table does not compare the
// condition.
const LineRow kLineRows[] = {
    {"", K::kNothing, "", ""},
    {"@", K::kNothing, "", ""},
    {"rem call x.bat", K::kNothing, "", ""},
    {"REM.", K::kNothing, "", ""},
    {"=a.exe eq", K::kNothing, "", ""},
    {"@ECHO OFF", K::kInternal, "", ""},
    {"ECHO.", K::kInternal, "", ""},
    {"remark.bat", K::kProgram, "remark.bat", ""},
    // @ counts only in the first column; then it is part of the name.
    {"  @  a.exe", K::kProgram, "@", "  a.exe"},
    {"@  a.exe x", K::kProgram, "a.exe", " x"},
    {"\ta.exe tab", K::kProgram, "a.exe", " tab"},
    // The name ends at a blank, / and =, and not at , ; + or [.
    {"a.exe/x", K::kProgram, "a.exe", "/x"},
    {"a.exe=x", K::kProgram, "a.exe", "=x"},
    {"a.exe,x", K::kProgram, "a.exe,x", ""},
    {"a.exe[x", K::kProgram, "a.exe[x", ""},
    {"c:\\doors\\x.bat %1 > nul", K::kProgram, "c:\\doors\\x.bat", " %1 "},
    {"a.exe x|more", K::kProgram, "a.exe", " x"},
    {"d:", K::kDriveChange, "d:", ""},
    {"D:\\", K::kDriveChange, "D:\\", ""},
    {"  D:  ", K::kDriveChange, "D:", ""},
    {"c:.", K::kProgram, "c:.", ""},
    {"CD\\DOORS\\QUOX", K::kChangeDir, "\\DOORS\\QUOX", ""},
    {"CD..", K::kChangeDir, "..", ""},
    {"chdir d:\\igm ", K::kChangeDir, "d:\\igm", ""},
    {"cd \\:X Y", K::kChangeDir, "\\:X Y", ""},
    {"CD", K::kChangeDir, "", ""},
    {"@call quox.bat /M", K::kCall, "", "quox.bat /M"},
    {"lh tsr.com x", K::kLoadHigh, "", "tsr.com x"},
    {"goto :end", K::kGoto, "end", ""},
    {"goto end extra", K::kGoto, "end", ""},
    {"goto=end", K::kGoto, "=end", ""},
    {"shift", K::kShift, "", ""},
    {"path z:\\;c:\\bin", K::kSetPath, "", "z:\\;c:\\bin"},
    {"path=c:\\bin", K::kSetPath, "", "c:\\bin"},
    {"path", K::kInternal, "", ""},
    {"set PaTh=C:\\BIN", K::kSetPath, "", "C:\\BIN"},
    {"set path=", K::kSetPath, "", ""},
    {"set path c:\\bin", K::kInternal, "", ""},
    {"set NODE=1", K::kInternal, "", ""},
    {"for %a in (x) do a.exe", K::kProgram, "for", " %a in (x) do a.exe"},
};

TEST(BatchLineTest, CommandsAsDosboxReadsThem) {
  for (const LineRow& row : kLineRows) {
    SCOPED_TRACE(row.line);
    const BatchLine line = ParseBatchLine(row.line);
    EXPECT_EQ(line.kind, row.kind);
    EXPECT_EQ(line.word, row.word);
    EXPECT_EQ(line.rest, row.rest);
  }
}

TEST(BatchLineTest, ConditionsAsDosboxReadsThem) {
  struct Row {
    const char* line;
    Condition::Test test;
    bool negated;
    // ERRORLEVEL leaves both sides empty: its number is not kept in the condition.
    const char* left;
    const char* right;
    const char* command;
    bool unreadable;
  } const rows[] = {
      {"if \"/M\"==\"/M\" a.exe q1", Condition::kCompare, false, "\"/M\"", "\"/M\"", "a.exe q1",
       false},
      {"if \"x\" == \"/M\" a.exe", Condition::kCompare, false, "\"x\"", "\"/M\"", "a.exe", false},
      {"if not a==b a.exe", Condition::kCompare, true, "a", "b", "a.exe", false},
      // An empty side leaves the shell nothing to compare with.
      {"if ==/M a.exe q3", Condition::kCompare, false, "", "", "", true},
      {"if a==a", Condition::kCompare, false, "a", "a", "", false},
      {"if exist c:\\l\\a.exe a.exe", Condition::kExist, false, "c:\\l\\a.exe", "", "a.exe", false},
      {"IF NOT EXIST nope.exe cd \\x", Condition::kExist, true, "nope.exe", "", "cd \\x", false},
      {"if errorlevel 1 goto end", Condition::kErrorLevel, false, "", "", "goto end", false},
      {"if errorlevel x goto end", Condition::kErrorLevel, false, "", "", "goto end", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const BatchLine line = ParseBatchLine(row.line);
    // Ends the test at the first row not read as an IF, since the condition has a meaning only for
    // that kind.
    ASSERT_EQ(line.kind, BatchKind::kIf);
    EXPECT_EQ(line.condition.test, row.test);
    EXPECT_EQ(line.condition.negated, row.negated);
    EXPECT_EQ(line.condition.unreadable, row.unreadable);
    // The words and the command of an unreadable condition are not held to the row, so the "goto
    // end" given for "errorlevel x" is not compared.
    if (row.unreadable) continue;
    EXPECT_EQ(line.condition.left, row.left);
    EXPECT_EQ(line.condition.right, row.right);
    EXPECT_EQ(line.condition.command, row.command);
  }
}

TEST(BatchLineTest, LabelsAsGotoFindsThem) {
  struct Row {
    const char* line;
    // Blanks and = after the colon are passed over (":=e2" gives "e2") but end a name that has
    // begun; a tab inside the name is dropped without ending it.
    std::optional<std::string> label;
  } const rows[] = {
      {":end", "end"},         {"  :end here", "end"},     {": e1", "e1"},      {":=e2", "e2"},
      {":e3=x", "e3"},         {":end:", "end:"},          {":end\ta", "enda"}, {"::end", ":end"},
      {"@:end", std::nullopt}, {"goto end", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(LabelOf(row.line), row.label);
  }
  // The two functions differ on an indented label: GOTO finds "  :end", as the table shows, but
  // only a colon in the first column makes the shell skip the line.
  EXPECT_TRUE(IsLabelLine(":end"));
  EXPECT_FALSE(IsLabelLine("  :end"));
  EXPECT_EQ(LabelKey("End"), "END");
}

TEST(BatchLineTest, ExpansionMarksWhatIsKnownOnlyAsItRuns) {
  const std::string a(1, kArgumentMark), u(1, kUnknownMark);
  // Only %1 holds the argument here, so %2 and %0 must come out between unknown marks.
  const Expansion expansion{1, "Z:\\"};
  struct Row {
    const char* line;
    Expansion expansion;
    // A reference that stays keeps its spelling, as %path% does when the PATH is not known. A %
    // without a partner is marked alone, while %% leaves one % without marks.
    std::string expanded;
  } const rows[] = {
      {"zembrel.exe %1", expansion, "zembrel.exe " + a + "%1" + a},
      {"x %2 %0", expansion, "x " + u + "%2" + u + " " + u + "%0" + u},
      {"set path=%PATH%;c:\\bin", expansion, "set path=Z:\\;c:\\bin"},
      {"%DOORS%\\x.exe 100%%", expansion, u + "%DOORS%" + u + "\\x.exe 100%"},
      {"set path=%path%;c:\\bin", {1, std::nullopt}, "set path=" + u + "%path%" + u + ";c:\\bin"},
      {"x %1", {-1, std::nullopt}, "x " + u + "%1" + u},
      {"50% off", expansion, "50" + u + "%" + u + " off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string expanded = ExpandLine(row.line, row.expansion);
    EXPECT_EQ(expanded, row.expanded);
    EXPECT_EQ(Unmarked(expanded).find_first_of(a + u), std::string::npos);
  }
  EXPECT_TRUE(HoldsArgument(ExpandLine("igm %1", expansion)));
  EXPECT_FALSE(HoldsMark("igm.exe /M"));
  // CALL goes right before the command: blanks and an @ in front of it stay where they are.
  EXPECT_EQ(WithCall("other.bat /M"), "call other.bat /M");
  EXPECT_EQ(WithCall("  @other.bat"), "  @call other.bat");
}

}  // namespace
}  // namespace setupcheck
