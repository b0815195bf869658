#include "installer/module_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textutil/text_helpers.h"

namespace installer {
namespace {

// Each line alone, where an entry begins (3RDPARTY.DAT) or as a batch line
// (MAINT.BAT): whether it is ours. Every form the install ever wrote is;
// another module's name that holds ours, or a line that only mentions it,
// is not.
TEST(OurLinesTest, OneLineIsOursByItsLauncherOrItsCommand) {
  struct Row {
    const char* line;
    bool entry_of_ours;
    bool call_of_ours;
  } rows[] = {
      {"C:\\LORD\\QUOX.BAT *", true, true},
      {"quox.bat *", true, true},
      {"  D:\\Games\\Lord\\Quox.Bat", true, true},
      {"C:/LORD/QUOX.BAT *", true, false},  // a / is a switch to the batch reader
      {"QUOX.BAT\t*", true, true},
      {"quox.bat /M", true, true},
      {"call quox.bat /M", false, true},
      {"@CALL QUOX /M", false, true},
      {" @ call\tc:\\lord\\quox.bat /M", false, true},
      {"quox /M", false, true},
      {"quox.bat/M", false, true},
      {"C:\\LORD\\BIGQUOX.BAT *", false, false},
      {"SQUOX.BAT *", false, false},
      {"call squox.bat /M", false, false},
      {"C:\\QUOX.BAT.OLD *", false, false},
      {"QUOX.BATS", false, false},
      {"C:\\LORD\\IGM.BAT needs quox.bat first!", false, false},
      {"rem call quox.bat /M", false, false},
      {":: quox.bat /M", false, false},
      {"if exist quox.bat call quox.bat /M", false, false},
      {"echo quox & call quox /M", false, false},
      {"x@y\\quox.bat", true, true},
      {"@@ CALL ,C:QUOX", false, true},
      {"echo quox.bat", false, false},
      {"; quox.bat = The Zembrel", false, false},
      {"", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    OurLines list(LordFile::kModuleList), maintenance(LordFile::kMaintenance);
    EXPECT_EQ(list.Next(row.line), row.entry_of_ours ? OurLine::kLauncher : OurLine::kNone);
    EXPECT_EQ(maintenance.Next(row.line), row.call_of_ours ? OurLine::kCall : OurLine::kNone);
    // The search never passes a line of ours by.
    if (row.entry_of_ours) {
      EXPECT_NE(list.FindCandidate(row.line), std::string::npos);
    }
    if (row.call_of_ours) {
      EXPECT_NE(maintenance.FindCandidate(row.line), std::string::npos);
    }
  }
}

// Lines pair as LORD pairs them: comments only where an entry would begin,
// and an entry's second line is its text whatever it holds.
TEST(OurLinesTest, TheModuleListPairsItsLinesAsLordDoes) {
  const std::vector<std::string> lines = {
      "; quox.bat = The Zembrel, added 2019",  // a comment
      "C:\\LORD\\IGM.BAT *",                   // an entry ...
      "; not a comment: IGM's text",           // ... and its text
      "quox.bat *",                            // ours
      "C:\\LORD\\QUOX.BAT *",                  // its text, whatever it holds
      "C:\\LORD\\QUOX.BAT *",                  // ours again
      "`2Come play the `0Zembrel.",
      "IGM.BAT",
  };
  const OurLine expected[] = {OurLine::kNone,     OurLine::kNone, OurLine::kNone,
                              OurLine::kLauncher, OurLine::kText, OurLine::kLauncher,
                              OurLine::kText,     OurLine::kNone};
  OurLines finder(LordFile::kModuleList);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(finder.Next(lines[i]), expected[i]);
  }
  EXPECT_FALSE(finder.TextPending());
}

// Lines passed over many bytes a step pair as the same lines taken one by
// one: comments anywhere (at the start, after the first 16 bytes, at every
// place of the search's windows), lines of every length.
TEST(OurLinesTest, LinesPassedOverPairAsTheSameLinesOneByOne) {
  const std::vector<std::string> shapes = {
      ";", "a", "", "; comment of some length", std::string(40, 'x'), "ab;", ";;", "b",
  };
  for (size_t seed = 0; seed < 400; ++seed) {
    std::string text;
    std::vector<std::string> lines;
    for (size_t i = 0; i < seed % 23; ++i) {
      lines.push_back(shapes[(seed * 7 + i * (seed % 5 + 1)) % shapes.size()]);
      text += lines.back() + "\r\n";
    }
    for (bool in_entry : {false, true}) {
      OurLines by_lines(LordFile::kModuleList), passed(LordFile::kModuleList);
      if (in_entry) {
        by_lines.Next("IGM.BAT");
        passed.Next("IGM.BAT");
      }
      for (const std::string& line : lines) by_lines.Next(line);
      passed.PassOver(text);
      // The next line tells where each stands: a launcher of ours only
      // where an entry begins.
      EXPECT_EQ(by_lines.Next("QUOX.BAT"), passed.Next("QUOX.BAT")) << "text \"" << text << "\"";
    }
  }
}

// The module's name anywhere in lines of every length up to three of the
// search's 16-byte windows, in every case mix, beside decoys that share its
// dot or its letters: the answer must be that of a plain upper-cased search,
// for the whole name (3RDPARTY.DAT) and for QUOX (MAINT.BAT).
TEST(OurLinesTest, CandidatesAgreeWithAPlainSearchAtEveryPlaceAndLength) {
  auto plain_place = [](std::string line, const char* name) {
    for (char& c : line) c = textutil::UpperChar(c);
    return line.find(name);
  };
  const OurLines list(LordFile::kModuleList), maintenance(LordFile::kMaintenance);
  const std::vector<std::string> names = {"quox.bat", "QUOX.BAT", "QuOx.BaT", "qUOX.bAT", "quox"};
  const std::vector<std::string> decoys = {"QUOX,BAT", "QUOXXBAT", "QUO.BAT", "X.B", "QUOX.BA",
                                           "UOX.BAT",  "QUOX.BAT", "qu0x",    "QXXX"};
  for (size_t length = 0; length <= 56; ++length) {
    for (size_t at = 0; at + 3 <= length; ++at) {
      for (const std::string& piece :
           {names[at % names.size()], decoys[(at + length) % decoys.size()]}) {
        std::string line(length, '.');
        line.replace(at, std::min(piece.size(), length - at), piece.substr(0, length - at));
        SCOPED_TRACE("line \"" + line + "\"");
        EXPECT_EQ(NamesModule(line), plain_place(line, "QUOX.BAT") != std::string::npos);
        EXPECT_EQ(FindModuleName(line), plain_place(line, "QUOX.BAT"));
        EXPECT_EQ(list.FindCandidate(line), plain_place(line, "QUOX.BAT"));
        EXPECT_EQ(maintenance.FindCandidate(line), plain_place(line, "QUOX"));
      }
    }
  }
}

}  // namespace
}  // namespace installer
