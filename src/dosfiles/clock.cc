#include "dosfiles/clock.h"

#include <time.h>

#include <algorithm>

namespace dosfiles {

namespace {

ClockSource g_source = nullptr;  // nullptr: the real clock

// Local time of day, as the PC's real-time clock kept it.
int32_t RealClockHundredths() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  int seconds = std::min(local.tm_sec, 59);  // a leap second waits at :59
  return HundredthsOf(local.tm_hour, local.tm_min, seconds,
                      static_cast<int>(now.tv_nsec / 10000000));
}

void SleepAboutAMillisecond() {
  timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
}

}  // namespace

int32_t HundredthsOf(int hours, int minutes, int seconds, int hundredths) {
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths;
}

int32_t ClockHundredths() { return g_source ? g_source() : RealClockHundredths(); }

void PauseHundredths(int32_t count) {
  int32_t start = ClockHundredths();
  if (count <= 0) return;
  // Wide enough that no count overflows; a target past midnight is never
  // reached, so a reading smaller than the one before (the clock wrapped at
  // midnight, or was set back) ends the pause.
  int64_t target = int64_t{start} + count;
  int32_t previous = start;
  for (;;) {
    SleepAboutAMillisecond();
    int32_t reading = ClockHundredths();
    if (reading > target || reading < previous) return;
    previous = reading;
  }
}

void SetClockSource(ClockSource source) { g_source = source; }

}  // namespace dosfiles
