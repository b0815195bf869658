// The time of day in hundredths of a second, and a pause built on it.
#ifndef QUOXCFG_HOST_CLOCK_H_
#define QUOXCFG_HOST_CLOCK_H_

#include <cstdint>

namespace host {

inline constexpr int32_t kHundredthsPerDay = 8640000;
inline constexpr int64_t kNanosecondsPerHundredth = 10000000;

// hours * 360000 + minutes * 6000 + seconds * 100 + hundredths.
int32_t HundredthsOf(int hours, int minutes, int seconds, int hundredths);
// A reading of the clock, and how long until its next hundredth begins.
struct ClockReading {
  int32_t hundredths;           // since local midnight, 0 to 8,639,999
  int64_t nanoseconds_to_next;  // 1 to kNanosecondsPerHundredth; 0 when unknown
};
ClockReading ReadClock();
int32_t ClockHundredths();
// Waits until a clock reading is greater than the first reading plus count (count 0 or below:
// returns after one reading); it ends at once when a reading is smaller than the one before (the
// clock wrapped at midnight, or was set back). It sleeps until the hundredth past the target
// begins, or the next quarter of an hour (where the readings may jump: midnight, summer time),
// and wakes at once when the clock is set: a pause wakes about once.
void PauseHundredths(int32_t count);

// Test seams. A clock that gives only its readings (nullptr: the real one
// back); the pause, which cannot tell where in a hundredth such a reading
// was taken, reads it about every millisecond.
using ClockSource = int32_t (*)();
void SetClockSource(ClockSource source);

// A clock whose readings say how long until its next hundredth.
using TimedClockSource = ClockReading (*)();
void SetTimedClockSource(TimedClockSource source);
// What the pause does instead of sleeping, given each sleep's length (nullptr: sleep).
using PauseSleeper = void (*)(int64_t nanoseconds);
void SetPauseSleeper(PauseSleeper sleeper);

// Milliseconds on a clock that only goes forward, whatever the time of day
// does: for a wait that must end on time however long each check takes.
int64_t MonotonicMilliseconds();
// Sleeps `ms` milliseconds; a signal does not cut the sleep short.
void SleepMilliseconds(int ms);

}  // namespace host

#endif  // QUOXCFG_HOST_CLOCK_H_
