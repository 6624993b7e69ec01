/*
 * Sums the local hours, minutes and seconds of the real-time clock, plus its truncated fraction.
 */
#include "platform/pc/wall_clock.h"

#include <ctime>

namespace platform {

double WallTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Integer division drops the remainder: 129,999,999 ns gives 12, so 0.12 s.
  const long hundredths = now.tv_nsec / 10'000'000;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(hundredths) / 100.0;
}

}  // namespace platform
