// The display of the PC: the video memory drawn as RGB pixels, with the
// palette's colours and the 8 x 14 font. Every frontend shows the page so.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform {

// A six-bit display colour (bits 0-2 blue, green, red at 2/3; bits 3-5 at 1/3) as 0xRRGGBB.
uint32_t DisplayRGB(int colour);

// Renders the visible page as 640 x 350 pixels of 0xRRGGBB. Text mode draws each
// cell with the machine font (40 columns: each pixel doubled across); the cursor
// is drawn over its scan lines when cursorOn is true and the cursor is visible.
void RenderVisible(std::vector<uint32_t>& out, bool cursorOn);

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The bounding box of the pixels in which two renderings differ, or an empty box.
PixelRect ChangedRect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// The host's wall clock as the PC's time of day: seconds since local midnight,
// in hundredths.
double WallTimeOfDay();

}  // namespace platform
