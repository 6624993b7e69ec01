// The time of day as the PC's clock writes it.
#pragma once

#include <string>

namespace platform {

// "HH:MM:SS" or "HH:MM:SS.hh" to seconds since midnight; false when malformed.
bool ParseClock(const std::string& text, double& seconds);

}  // namespace platform
