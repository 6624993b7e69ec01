// The display of the PC: the video memory drawn as RGB pixels, with the
// palette's colours and the 8 x 14 font. Every frontend shows the page so.
#pragma once

#include <array>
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

// Renders only the part r of the visible page into out, which already holds the
// rest (640 x 350); text mode draws the whole cells that r touches.
void RenderArea(std::vector<uint32_t>& out, const PixelRect& r, bool cursorOn);

// What of the visible page must be drawn again since it was last looked at. It
// keeps a copy of what the picture was drawn from (the cells or the page's
// pixels, the palette, the cursor) and compares with the video memory, so the
// console's writes need not say where they went; the compare runs only when the
// change counter moved, and a cursor blink alone is the cursor's cell.
class PageChanges {
 public:
  // The bands of the page that differ from the last look (the whole page on the
  // first look or after Forget), top to bottom, at most kMostBands of them.
  static constexpr int kMostBands = 8;
  const std::vector<PixelRect>& Look(bool cursorOn);
  void Forget() { known_ = false; }

 private:
  struct CursorLook {
    bool drawn = false;
    int row = 0, column = 0, start = 0, stop = 0;
    bool operator==(const CursorLook&) const = default;
  };
  void Band(int y0, int y1, int x0, int x1);
  void Whole();

  bool known_ = false;
  uint64_t changes_ = 0;
  int mode_ = -1, columns_ = 0, page_ = 0;
  std::array<uint8_t, 16> palette_{};
  CursorLook cursor_;
  std::array<Cell, kTextRows * kMaxColumns> text_{};
  std::vector<uint8_t> pixels_;  // the visible page, in mode 9
  std::vector<PixelRect> bands_;
};

// The bounding box of the pixels in which two renderings differ, or an empty box.
PixelRect ChangedRect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace platform
