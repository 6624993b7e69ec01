// The machine's 8 x 14 character generator, code page 437. Row 0 is the top
// scan line; bit 7 of a row byte is the leftmost pixel.
#pragma once

#include <cstdint>

namespace platform {

extern const uint8_t kFont8x14[256][14];

// The Unicode character each code shows (0 shows a blank cell).
extern const char16_t kCp437Unicode[256];

}  // namespace platform
