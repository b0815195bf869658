#include "dosfiles/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

namespace dosfiles {
namespace {

// A clock that gives the scripted readings in turn (the last one for ever),
// and a sleep that only keeps what it was asked for.
std::vector<ClockReading> g_readings;
size_t g_reads = 0;
std::vector<int64_t> g_sleeps;

ClockReading NextReading() {
  ClockReading reading = g_readings[std::min(g_reads, g_readings.size() - 1)];
  ++g_reads;
  return reading;
}
int32_t ScriptedClock() { return NextReading().hundredths; }
void KeepSleep(int64_t nanoseconds) { g_sleeps.push_back(nanoseconds); }

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetClockSource(nullptr);
    SetPauseSleeper(nullptr);
  }
  // Readings that say nothing of where in their hundredth they were taken.
  void Script(const std::vector<int32_t>& readings) {
    Prepare({});
    for (int32_t r : readings) g_readings.push_back({r, 0});
    SetClockSource(ScriptedClock);
  }
  void ScriptTimed(std::vector<ClockReading> readings) {
    Prepare(std::move(readings));
    SetTimedClockSource(NextReading);
  }

 private:
  static void Prepare(std::vector<ClockReading> readings) {
    g_readings = std::move(readings);
    g_reads = 0;
    g_sleeps.clear();
    SetPauseSleeper(KeepSleep);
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
    EXPECT_TRUE(g_sleeps.empty()) << count;
  }
}

// How many readings a pause of 10 from 1000 takes before it ends.
TEST_F(ClockTest, APauseEndsPastItsTargetOrWhenTheClockGoesBack) {
  const struct {
    const char* name;
    std::vector<int32_t> readings;
    size_t reads;
  } cases[] = {
      {"1010 is the target itself: not enough", {1000, 1004, 1010, 1010, 1011, 5000}, 5},
      {"a jump far past the target", {1000, 900000}, 2},
      {"the clock set back a little", {1000, 1004, 1003, 2000}, 3},
      {"the clock set back before the start", {1000, 1002, 10, 2000}, 3},
      {"the same reading again is no step back", {1000, 1005, 1005, 1005, 1011}, 5},
  };
  for (const auto& c : cases) {
    Script(c.readings);
    PauseHundredths(10);
    EXPECT_EQ(g_reads, c.reads) << c.name;
  }
}

TEST_F(ClockTest, APauseEndsWhenTheClockWrapsAtMidnight) {
  Script({8639995, 8639999, 3, 100});
  PauseHundredths(10);
  EXPECT_EQ(g_reads, 3u);
  // A pause that starts just before midnight and would end after it.
  Script({8639998, 8639999, 0});
  PauseHundredths(1);
  EXPECT_EQ(g_reads, 3u);
}

TEST_F(ClockTest, ReadingsWithoutTheirPlaceInTheHundredthArePolledEveryMillisecond) {
  Script({1000, 1000, 1001, 1002});
  PauseHundredths(1);
  EXPECT_EQ(g_sleeps, (std::vector<int64_t>{1000000, 1000000, 1000000}));
}

// Each sleep lasts until the next hundredth begins, and a little more, so
// that the reading after it is a new one: one wake-up for each hundredth.
TEST_F(ClockTest, EachSleepLastsUntilTheNextHundredthBegins) {
  ScriptTimed({{1000, 7000000}, {1001, 9900000}, {1002, 9950000}, {1003, 9990000}});
  PauseHundredths(2);
  EXPECT_EQ(g_reads, 4u);
  ASSERT_EQ(g_sleeps.size(), 3u);
  const int64_t to_next[] = {7000000, 9900000, 9950000};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(g_sleeps[i], to_next[i]) << i;
    EXPECT_LE(g_sleeps[i], to_next[i] + 200000) << i;  // a margin, never another hundredth
  }
}

// A wake-up that comes early (a signal cut the sleep short) sleeps again for
// what is left of the hundredth, and the pause still ends where it should.
TEST_F(ClockTest, AnEarlyWakeUpSleepsOnlyForTheRest) {
  ScriptTimed({{1000, 5000000}, {1000, 1000000}, {1001, 9000000}, {1002, 9000000}});
  PauseHundredths(1);
  EXPECT_EQ(g_reads, 4u);
  ASSERT_EQ(g_sleeps.size(), 3u);
  EXPECT_LT(g_sleeps[1], 2000000);
}

// On the real clock each sleep ends in a later hundredth than the reading
// it was timed from: none is wasted on a hundredth already seen. A slow
// machine only makes the sleeps end later still.
ClockReading g_last_real_reading;
int g_real_sleeps = 0;
int g_wasted_wake_ups = 0;

ClockReading RecordedRealClock();

ClockReading RealReading() {
  SetTimedClockSource(nullptr);
  ClockReading reading = ReadClock();
  SetTimedClockSource(RecordedRealClock);
  return reading;
}
ClockReading RecordedRealClock() {
  g_last_real_reading = RealReading();
  return g_last_real_reading;
}
void RealSleep(int64_t nanoseconds) {
  ++g_real_sleeps;
  EXPECT_GE(nanoseconds, g_last_real_reading.nanoseconds_to_next);
  EXPECT_LE(nanoseconds, g_last_real_reading.nanoseconds_to_next + 1000000);
  timespec pause{0, static_cast<long>(nanoseconds)};
  nanosleep(&pause, nullptr);
  if (RealReading().hundredths == g_last_real_reading.hundredths) ++g_wasted_wake_ups;
}

TEST_F(ClockTest, OnTheRealClockEveryWakeUpFindsANewHundredth) {
  SetTimedClockSource(RecordedRealClock);
  SetPauseSleeper(RealSleep);
  PauseHundredths(5);
  EXPECT_GE(g_real_sleeps, 1);
  EXPECT_EQ(g_wasted_wake_ups, 0);
}

}  // namespace
}  // namespace dosfiles
