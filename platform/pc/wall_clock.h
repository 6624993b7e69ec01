// The host's wall clock as the PC's time of day.
#pragma once

namespace platform {

// Seconds since local midnight, in hundredths.
double WallTimeOfDay();

}  // namespace platform
