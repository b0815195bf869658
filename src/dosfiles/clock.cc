#include "dosfiles/clock.h"

#include <time.h>

#include <algorithm>

namespace dosfiles {

namespace {

// A sleep is timed on the monotonic clock, while the readings come from the
// time of day, which time synchronisation may slow against it (by up to
// 0.05 %, five microseconds in a hundredth). Waking a little after the
// hundredth begins costs nothing; waking just before it costs a second
// wake-up that reads the same hundredth again.
constexpr int64_t kWakeMargin = 100000;
constexpr int64_t kPollNanoseconds = 1000000;

ClockSource g_source = nullptr;  // both nullptr: the real clock
TimedClockSource g_timed_source = nullptr;
PauseSleeper g_sleeper = nullptr;

// Local time of day, as the PC's real-time clock kept it, and where in the
// current hundredth it is.
ClockReading RealClockReading() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  int seconds = std::min(local.tm_sec, 59);  // a leap second waits at :59
  int64_t into_hundredth = now.tv_nsec % kNanosecondsPerHundredth;
  return {HundredthsOf(local.tm_hour, local.tm_min, seconds,
                       static_cast<int>(now.tv_nsec / kNanosecondsPerHundredth)),
          kNanosecondsPerHundredth - into_hundredth};
}

void Sleep(int64_t nanoseconds) {
  if (g_sleeper) {
    g_sleeper(nanoseconds);
    return;
  }
  timespec pause{static_cast<time_t>(nanoseconds / 1000000000),
                 static_cast<long>(nanoseconds % 1000000000)};
  // A signal cuts the sleep short; the next reading shows how much is left.
  nanosleep(&pause, nullptr);
}

void SleepPast(const ClockReading& reading) {
  Sleep(reading.nanoseconds_to_next > 0 ? reading.nanoseconds_to_next + kWakeMargin
                                        : kPollNanoseconds);
}

}  // namespace

int32_t HundredthsOf(int hours, int minutes, int seconds, int hundredths) {
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths;
}

ClockReading ReadClock() {
  if (g_timed_source) return g_timed_source();
  if (g_source) return {g_source(), 0};
  return RealClockReading();
}

int32_t ClockHundredths() { return ReadClock().hundredths; }

void PauseHundredths(int32_t count) {
  ClockReading reading = ReadClock();
  if (count <= 0) return;
  // Wide enough that no count overflows; a target past midnight is never
  // reached, so a reading smaller than the one before (the clock wrapped at
  // midnight, or was set back) ends the pause.
  const int64_t target = int64_t{reading.hundredths} + count;
  for (;;) {
    const int32_t previous = reading.hundredths;
    SleepPast(reading);
    reading = ReadClock();
    if (reading.hundredths > target || reading.hundredths < previous) return;
  }
}

void SetClockSource(ClockSource source) {
  g_source = source;
  g_timed_source = nullptr;
}

void SetTimedClockSource(TimedClockSource source) {
  g_timed_source = source;
  g_source = nullptr;
}

void SetPauseSleeper(PauseSleeper sleeper) { g_sleeper = sleeper; }

}  // namespace dosfiles
