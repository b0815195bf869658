/*
 * Checks EndLine on endings whose lines name no file or directory, so the expected texts do not
 * depend on a drive map.
 */
#include "cli/end_line.h"

#include <gtest/gtest.h>

#include "cli/options.h"

namespace cli {
namespace {

// The ends that no outcome of a command explains still get their line.
TEST(EndLineTest, EveryEndButDoneHasALine) {
  struct Row {
    // Filled by position: the internal row passes an empty report and empty parts to reach
    // `unanswered`, so reordering Ending's members breaks these rows.
    Ending ending;
    std::string line;
  } const rows[] = {
      {{runtime::kExitDone}, ""},
      {{255}, "stopped by Ctrl-C"},
      {{3}, "stopped with run-time error 003"},
      {{runtime::kExitInternal, {}, "", "the program asked for a key that no command asks for"},
       "the program asked for a key that no command asks for"},
      {{runtime::kExitNoDirectory},
       "no LORD directory: the one given, or the one kept in QUOXCFG.CFG, is empty; give it "
       "with --lord-dir 'C:\\LORD\\'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ending.exit_code);
    EXPECT_EQ(EndLine(row.ending), row.line);
  }
}

}  // namespace
}  // namespace cli
