/*
 * Feeds byte strings to SgrFilter and compares the exact output, so a sequence wrongly dropped
 * fails just as one wrongly kept does. Many cases end in a reset that serves as a probe: if it is
 * left out, the filter still knew the attributes; if it comes through, something before it made
 * the filter forget.
 */
#include "console/sgr_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// Each case starts from a terminal whose attributes are unknown and goes
// through the filter in the pieces given (the updates of a run).
TEST(SgrFilterTest, LeavesOutOnlyTheAttributeSequencesThatChangeNothing) {
  // In the first case "[40m" after the reset moves the background from the default to 0 and stays;
  // "[92m" then changes only the foreground, from 2 to 10, so the second "[40m" goes.
  const struct {
    const char* name;
    // Sequences are not joined across pieces: in the last case "\x1b[3" goes out as it stands, the
    // next piece's first reset is kept and its second dropped.
    std::vector<std::string> in;
    std::string out;  // all pieces' output together
  } cases[] = {
      {"curses' colour pairs: the unchanged background goes",
       {"\x1b[0m\x1b[32m\x1b[40mA\x1b[92m\x1b[40mB\x1b[32m\x1b[40mC"},
       "\x1b[0m\x1b[32m\x1b[40mA\x1b[92mB\x1b[32mC"},
      {"nothing is known before a full reset", {"\x1b[40mA\x1b[40mB"}, "\x1b[40mAB"},
      {"the default colours right after a reset", {"\x1b(B\x1b[m\x1b[39;49mX"}, "\x1b(B\x1b[mX"},
      {"the attributes carry over from one update to the next",
       {"\x1b[0m\x1b[31mA", "\x1b[31mB\x1b[0m", "\x1b[0m\x1b[37m\x1b[40m"},
       "\x1b[0m\x1b[31mAB\x1b[0m\x1b[37m\x1b[40m"},
      {"a reset that gives what is there already",
       {"\x1b[0;5mA\x1b[0;5mB\x1b[5mC"},
       "\x1b[0;5mABC"},
      {"22 ends bold and faint both",
       {"\x1b[0m\x1b[1;2m\x1b[22mA\x1b[0m\x1b[22m"},
       "\x1b[0m\x1b[1;2m\x1b[22mA"},
      {"the same colour by number of 256, of 16 and by name",
       {"\x1b[0m\x1b[38;5;1m\x1b[31m\x1b[92m\x1b[38;5;10m\x1b[48;5;4m\x1b[44mX"},
       "\x1b[0m\x1b[38;5;1m\x1b[92m\x1b[48;5;4mX"},
      {"the primary font, which a reset does not choose",
       {"\x1b[0;10mA\x1b[0;10mB\x1b[0mC"},
       "\x1b[0;10mABC"},
      {"moves, erasures, modes, the cursor's shape and character sets change nothing",
       {"\x1b[0m\x1b[5;3H\x1b[K\x1b[2J\x1b[?25l\x1b[3 q\x1b(B\x1b=\x1b[1;25r\r\n\b\x0f\x1b[0m"},
       "\x1b[0m\x1b[5;3H\x1b[K\x1b[2J\x1b[?25l\x1b[3 q\x1b(B\x1b=\x1b[1;25r\r\n\b\x0f"},
      {"a parameter not understood: forgotten until the next reset",
       {"\x1b[0m\x1b[38;2;1;2;3m\x1b[0mX\x1b[0m"},
       "\x1b[0m\x1b[38;2;1;2;3m\x1b[0mX"},
      {"a private 'm' sequence is no attribute",
       {"\x1b[0m\x1b[>4;1m\x1b[0m"},
       "\x1b[0m\x1b[>4;1m\x1b[0m"},
      {"restoring the cursor may restore attributes",
       {"\x1b[0m\x1b"
        "8\x1b[0m\x1b[?1049l\x1b[0m\x1b[u\x1b[0m\x1b"
        "c\x1b[0m"},
       "\x1b[0m\x1b"
       "8\x1b[0m\x1b[?1049l\x1b[0m\x1b[u\x1b[0m\x1b"
       "c\x1b[0m"},
      {"entering the alternate screen keeps them",
       {"\x1b[0m\x1b[?1049h\x1b[0m"},
       "\x1b[0m\x1b[?1049h"},
      {"text is never taken for a sequence",
       {"\x1b[0m\xe2\x9b\x94[0m\x1b[0m"},
       "\x1b[0m\xe2\x9b\x94[0m"},
      {"a sequence cut short at the end forgets",
       {"\x1b[0m\x1b[3", "\x1b[0m\x1b[0m"},
       "\x1b[0m\x1b[3\x1b[0m"},
  };
  for (const auto& c : cases) {
    // A fresh filter per case keeps one case's attributes out of the next.
    SgrFilter filter;
    std::string out;
    for (const std::string& piece : c.in) out += filter.Filter(piece);
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(SgrFilterTest, ForgettingKeepsTheNextSequences) {
  SgrFilter filter;
  EXPECT_EQ(filter.Filter("\x1b[0m\x1b[32mA"), "\x1b[0m\x1b[32mA");
  filter.Forget();  // another program wrote to the terminal meanwhile
  // The colour is the one set before, yet it passes because the foreground is unknown again. The
  // first reset passes because other fields still are, and the second then changes nothing.
  EXPECT_EQ(filter.Filter("\x1b[32mB\x1b[0m\x1b[0m"), "\x1b[32mB\x1b[0m");
}

}  // namespace
}  // namespace console
