/*
 * Covers the two hint functions that work on text alone, OptionInValue and SingleSeparators, so no
 * directory or drive map has to be prepared.
 */
#include "cli/hints.h"

#include <gtest/gtest.h>

#include <string>

namespace cli {
namespace {

TEST(HintsTest, AValueHoldingAnotherOptionShowsTheQuotedDirectory) {
  struct Case {
    // An empty message means that no other option was found in the value. In the first case the
    // backslash after the colon has to come from WithEndingBackslash, because SingleSeparators
    // leaves C:LORD as it is.
    std::string value, message;
  } const cases[] = {
      // What bash makes of an unquoted --lord-dir C:\LORD\ --no-announce.
      {"C:LORD --no-announce",
       "--lord-dir: 'C:LORD --no-announce' holds another option: the shell took the backslashes "
       "of a DOS path that was not quoted; quote it, with every backslash: --lord-dir "
       "'C:\\LORD\\'"},
      {"C:\\LORD --all",
       "--lord-dir: 'C:\\LORD --all' holds another option: the shell took the "
       "backslashes of a DOS path that was not quoted; quote it, with every "
       "backslash: --lord-dir 'C:\\LORD\\'"},
      {"C:\\LORD\\", ""},
      {"C:\\GAMES--OLD\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OptionInValue("--lord-dir", c.value), c.message) << c.value;
}

// Mixed runs keep their first separator, and a run at the start is cut as well.
TEST(HintsTest, ARunOfSeparatorsIsOne) {
  EXPECT_EQ(SingleSeparators("C:\\LORD\\\\"), "C:\\LORD\\");
  EXPECT_EQ(SingleSeparators("C:\\\\DOORS\\/QUOX\\"), "C:\\DOORS\\QUOX\\");
  EXPECT_EQ(SingleSeparators("\\\\LORD"), "\\LORD");
  EXPECT_EQ(SingleSeparators("C:LORD"), "C:LORD");
}

}  // namespace
}  // namespace cli
