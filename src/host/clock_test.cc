#include "host/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

namespace host {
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

constexpr int64_t kHundredth = kNanosecondsPerHundredth;

// A timed pause sleeps once, until the hundredth past its target begins (and
// a little more, so that the reading after it is that one), unless a quarter
// of an hour begins first: where the readings may jump (midnight, summer
// time), the pause looks at them then. A wake-up that comes early (a
// signal, the clock set) sleeps again for what is left.
struct SleepCase {
  const char* name;
  int32_t count;
  std::vector<ClockReading> readings;
  std::vector<int64_t> sleeps;  // each within a margin above
};
const SleepCase kSleepCases[] = {
    {"one sleep to the hundredth past the target",
     10,
     {{1000, 7000000}, {1011, 9900000}},
     {7000000 + 10 * kHundredth}},
    {"a pause of one hundredth", 1, {{1000, 9990000}, {1002, 9000000}}, {9990000 + kHundredth}},
    {"an early wake-up sleeps for the rest",
     10,
     {{1000, 5000000}, {1004, 3000000}, {1011, 9000000}},
     {5000000 + 10 * kHundredth, 3000000 + 6 * kHundredth}},
    {"a quarter of an hour begins first",
     50,
     {{89990, 4000000}, {90000, 9000000}, {90041, 9000000}},
     {4000000 + 9 * kHundredth, 9000000 + 40 * kHundredth}},
    {"midnight is a quarter, and ends the pause",
     50,
     {{8639990, 4000000}, {0, 9000000}},
     {4000000 + 9 * kHundredth}},
    {"summer time begins: the reading jumps past the target",
     100,
     {{HundredthsOf(1, 59, 59, 95), 2000000}, {HundredthsOf(3, 0, 0, 0), 9000000}},
     {2000000 + 4 * kHundredth}},
};

TEST_F(ClockTest, ASleepLastsUntilTheTargetIsPassedOrAQuarterOfAnHourBegins) {
  for (const SleepCase& c : kSleepCases) {
    SCOPED_TRACE(c.name);
    ScriptTimed(c.readings);
    PauseHundredths(c.count);
    EXPECT_EQ(g_reads, c.readings.size());
    ASSERT_EQ(g_sleeps.size(), c.sleeps.size());
    for (size_t i = 0; i < c.sleeps.size(); ++i) {
      EXPECT_GE(g_sleeps[i], c.sleeps[i]) << i;
      EXPECT_LE(g_sleeps[i], c.sleeps[i] + 200000) << i;  // a margin, never another hundredth
    }
  }
}

// On the real clock a pause wakes once: when it wakes, its target is
// passed. A slow machine only makes the sleep end later still.
int g_real_sleeps = 0;
void RealSleep(int64_t nanoseconds) {
  ++g_real_sleeps;
  timespec pause{0, static_cast<long>(nanoseconds)};
  nanosleep(&pause, nullptr);
}

TEST_F(ClockTest, OnTheRealClockAPauseWakesOnce) {
  SetPauseSleeper(RealSleep);
  const int32_t start = ClockHundredths();
  PauseHundredths(5);
  const int32_t end = ClockHundredths();
  // Unless it met a quarter of an hour, or the clock was set meanwhile.
  if (end / 90000 == start / 90000 && end >= start) {
    EXPECT_EQ(g_real_sleeps, 1);
  }
  EXPECT_TRUE(end > start + 5 || end < start);
}

}  // namespace
}  // namespace host
