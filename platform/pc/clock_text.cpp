/*
 * Turns a fixed-width clock string into seconds by checking each two-digit field and its separator
 * in turn, and sets the result only once the whole text has passed.
 */
#include "platform/pc/clock_text.h"

namespace platform {

bool ParseClock(const std::string& text, double& seconds) {
  // HH:MM:SS with an optional .hh, every field two digits.
  if (text.size() != 8 && text.size() != 11) return false;
  const auto two = [&](size_t at, int limit, int& value) {
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return value < limit;
  };
  int h = 0, m = 0, s = 0, hh = 0;
  if (!two(0, 24, h) || text[2] != ':' || !two(3, 60, m) || text[5] != ':' || !two(6, 60, s)) return false;
  if (text.size() == 11 && (text[8] != '.' || !two(9, 100, hh))) return false;
  // 23:59:59.99 gives 82800 + 3540 + 59 + 0.99 = 86399.99, the largest result.
  seconds = h * 3600.0 + m * 60.0 + s + hh / 100.0;
  return true;
}

}  // namespace platform
