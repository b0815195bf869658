// Each update of the screen reaches the terminal in one write(2), on every
// terminal type, and carries no attribute change that changes nothing. The
// writes are counted by strace between two moments the program waits for a
// key, so no count depends on how long anything takes.
#include <gtest/gtest.h>

#include <string>

#include "console/sgr_filter.h"
#include "install_tree.h"
#include "temp_dir.h"
#include "write_log.h"

namespace e2e {
namespace {

constexpr char32_t kMarker = U'\u221A';

TEST(UpdateWritesE2eTest, EachUpdateIsOneWriteOnEveryTerminalType) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace programs here";
  const char* kTypes[] = {"xterm-256color", "xterm", "screen", "tmux-256color",
                          "linux",          "vt100", "vt220",  "ansi"};
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    InstallTree tree;
    testing_support::ScopedTempDir logs;
    const std::string log = logs.Path("writes");
    PtyOptions options = UnderStrace(tree.Options(), log);
    options.env["TERM"] = type;
    PtySession s(options);
    ASSERT_TRUE(s.WaitForText("Current Directory is C:\\DOORS\\QUOX\\."));
    ASSERT_TRUE(WatchTracedProgram(&s));
    ASSERT_TRUE(s.WaitForKeyWait());
    const WriteCounts first = CountWrites(log);
    EXPECT_EQ(first.terminal_writes, 2) << "the loading line, then the whole first screen";
    const bool xterm = std::string(type) == "xterm-256color";
    if (xterm) {
      EXPECT_LE(first.terminal_bytes, 550u);
    }

    const struct {
      Key key;
      int marker_row;
    } moves[] = {{Key::kDown, 6}, {Key::kDown, 7}, {Key::kUp, 6}, {Key::kUp, 5}};
    for (const auto& move : moves) {
      const WriteCounts before = CountWrites(log);
      const size_t bytes_before = s.BytesRead();
      s.Send(move.key);
      ASSERT_TRUE(s.WaitUntil([&] { return s.CharAt(1, move.marker_row) == kMarker; }));
      ASSERT_TRUE(s.WaitForKeyWait());
      const WriteCounts step = CountWrites(log) - before;
      EXPECT_EQ(step.terminal_writes, 1) << "marker to row " << move.marker_row;
      EXPECT_EQ(step.terminal_bytes, s.BytesRead() - bytes_before);
      if (xterm) {
        EXPECT_LE(step.terminal_bytes, 48u);
      }
    }
    // Every attribute sequence so far changed something on the terminal.
    console::SgrFilter attributes;
    EXPECT_EQ(attributes.Filter(s.Output()), s.Output());
    s.Send(Key::kEsc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace e2e
