#include "host/clock.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace host {

namespace {

// A sleep ends on the time of day, which time synchronisation may slow a
// little (by up to 0.05 %). Waking a little after the wanted hundredth
// begins costs nothing; waking just before it costs a second wake-up that
// reads the hundredth before it again.
constexpr int64_t kWakeMargin = 100000;
constexpr int64_t kPollNanoseconds = 1000000;
// A sleep never runs past the start of a quarter of an hour: the clock's
// readings jump where summer time begins or ends, always at such a moment,
// and at midnight, and the pause must read the clock again then.
constexpr int32_t kHundredthsPerQuarter = 90000;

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

// Until the time of day is `nanoseconds` on from now, or it is set (a jump
// the pause must see at once), or a signal comes; the next reading tells
// which.
void SleepOnTheTimeOfDay(int64_t nanoseconds) {
  static const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t end = now.tv_nsec + nanoseconds;
  itimerspec when{};
  when.it_value = {static_cast<time_t>(now.tv_sec + end / 1000000000),
                   static_cast<long>(end % 1000000000)};
  if (timer >= 0 &&
      timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0) {
    uint64_t expirations;
    if (read(timer, &expirations, sizeof expirations) < 0) {
      // ECANCELED (the clock was set) or EINTR: the reading decides.
    }
    return;
  }
  timespec pause{static_cast<time_t>(nanoseconds / 1000000000),
                 static_cast<long>(nanoseconds % 1000000000)};
  nanosleep(&pause, nullptr);
}

void Sleep(int64_t nanoseconds) {
  if (g_sleeper) {
    g_sleeper(nanoseconds);
  } else {
    SleepOnTheTimeOfDay(nanoseconds);
  }
}

// One sleep, until the reading first passes `target` or a quarter of an
// hour begins, whichever comes first. A reading that does not say where in
// its hundredth it was taken is read again about every millisecond.
void SleepPast(const ClockReading& reading, int64_t target) {
  if (reading.nanoseconds_to_next <= 0) {
    Sleep(kPollNanoseconds);
    return;
  }
  const int64_t next_quarter =
      (int64_t{reading.hundredths} / kHundredthsPerQuarter + 1) * kHundredthsPerQuarter;
  const int64_t wake_at = std::min(target + 1, next_quarter);
  Sleep(reading.nanoseconds_to_next +
        (wake_at - reading.hundredths - 1) * kNanosecondsPerHundredth + kWakeMargin);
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
    SleepPast(reading, target);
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

int64_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMilliseconds(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace host
