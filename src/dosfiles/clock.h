// The time of day in hundredths of a second, and a pause built on it.
#ifndef QUOXCFG_DOSFILES_CLOCK_H_
#define QUOXCFG_DOSFILES_CLOCK_H_

#include <cstdint>

namespace dosfiles {

inline constexpr int32_t kHundredthsPerDay = 8640000;

// hours * 360000 + minutes * 6000 + seconds * 100 + hundredths.
int32_t HundredthsOf(int hours, int minutes, int seconds, int hundredths);
// Hundredths since local midnight, 0 to 8,639,999.
int32_t ClockHundredths();
// Waits until a clock reading is greater than the first reading plus count (count 0 or below:
// returns after one reading). Sleeps about a millisecond between readings; ends at once if the
// clock wraps at midnight.
void PauseHundredths(int32_t count);

// Test seams: a clock that returns the given readings in turn, and the real
// one back.
using ClockSource = int32_t (*)();
void SetClockSource(ClockSource source);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_CLOCK_H_
