// The game's mark for small icons (the window's, the desktop's 16 to 32 px): the
// sector cube in outline as the board draws it, and the station at its centre.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// size x size pixels, RGBA, row by row from the top, opaque.
std::vector<uint8_t> DrawIconMark(int size);

}  // namespace platform
