#include "dosfiles/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace dosfiles {
namespace {

// A clock that gives the scripted readings in turn (the last one for ever).
std::vector<int32_t> g_readings;
size_t g_reads = 0;
int32_t ScriptedClock() {
  int32_t reading = g_readings[std::min(g_reads, g_readings.size() - 1)];
  ++g_reads;
  return reading;
}

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { SetClockSource(nullptr); }
  void Script(std::vector<int32_t> readings) {
    g_readings = std::move(readings);
    g_reads = 0;
    SetClockSource(ScriptedClock);
  }
};

TEST(HundredthsTest, TimesOfDayBecomeHundredths) {
  EXPECT_EQ(HundredthsOf(23, 59, 59, 99), 8639999);
  EXPECT_EQ(HundredthsOf(0, 0, 0, 0), 0);
  EXPECT_EQ(HundredthsOf(12, 30, 15, 50), 4501550);
  int32_t now = ClockHundredths();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, kHundredthsPerDay);
}

TEST_F(ClockTest, ANonPositiveCountTakesOneReading) {
  for (int32_t count : {0, -5}) {
    Script({1000});
    PauseHundredths(count);
    EXPECT_EQ(g_reads, 1u) << count;
  }
}

TEST_F(ClockTest, APauseEndsAtTheFirstReadingPastItsTarget) {
  Script({1000, 1004, 1010, 1010, 1011, 5000});
  PauseHundredths(10);
  EXPECT_EQ(g_reads, 5u);  // 1010 is the target itself: not enough
}

TEST_F(ClockTest, APauseEndsWhenTheClockWrapsAtMidnight) {
  Script({8639995, 8639999, 3, 100});
  PauseHundredths(10);
  EXPECT_EQ(g_reads, 3u);
}

}  // namespace
}  // namespace dosfiles
