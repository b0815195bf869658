// The sample LORD files the tests start from and the texts the program
// writes into them, spelt once for every kind of test.
#ifndef QUOXCFG_TESTS_SUPPORT_LORD_SAMPLES_H_
#define QUOXCFG_TESTS_SUPPORT_LORD_SAMPLES_H_

#include <string>

namespace testing_support {

// Another module's entry in 3RDPARTY.DAT, after a comment line.
inline const std::string kOtherModules =
    "; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n";
// The module's two entry lines with the default directory C:\LORD\.
inline const std::string kEntryLines = "C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n";
// The launcher of an install from C:\DOORS\QUOX\ into C:\LORD\.
inline const std::string kLauncher =
    "@ECHO OFF\r\nC:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %1\r\nC:\r\nCD\\LORD";
// The news item and the bar message of the announcement.
inline const std::string kNewsItem =
    "  `0The NEW Dragon's Zembrel is now open!\r\n"
    "  `0Come visit and purchase your ticket today in `0Other Places\r\n"
    "                                `2-`0=`2-`0=`2-`0=`2-\r\n";
inline const std::string kBarMessage =
    "  `%Barak:\r\n  `0Hey `#Violet`0... You feeling Lucky today?\r\n";

// Lines `from` to `to` of a bar conversation: "line 1", "line 2", ...
inline std::string BarLines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_LORD_SAMPLES_H_
