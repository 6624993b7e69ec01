// Video memory of the machine: what the console writes and a frontend shows.
// Text mode keeps one page of character cells; mode 9 keeps two pages of
// 640 x 350 attribute pixels. A frontend turns it into RGB through the palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

constexpr int kTextRows = 25;
constexpr int kMaxColumns = 80;
constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 350;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground, as on a PC
};

struct VideoMemory {
  int mode = 0;      // 0 text, 9 graphics 640 x 350 x 16
  int columns = 80;  // 40 or 80 in text mode, 80 in mode 9
  std::array<Cell, kTextRows * kMaxColumns> text{};  // row-major, stride kMaxColumns
  std::array<std::array<uint8_t, kPixelWidth * kPixelHeight>, 2> pixels{};  // attribute per pixel
  int activePage = 0;
  int visiblePage = 0;
  std::array<uint8_t, 16> palette{};  // display colour (0 to 63) of each attribute
  bool cursorVisible = false;
  int cursorRow = 1;     // 1-based
  int cursorColumn = 1;  // 1-based; columns + 1 while a wrap is pending
  int cursorStart = 11;  // scan lines of the 14-line cell that the cursor covers
  int cursorStop = 12;
  uint64_t changes = 0;  // bumped by every write, so a frontend knows when to present

  Cell& CellAt(int row, int column) { return text[(row - 1) * kMaxColumns + (column - 1)]; }
  uint8_t& Pixel(int page, int x, int y) { return pixels[page][y * kPixelWidth + x]; }
};

// Palette of a freshly set mode: attributes 0-5 and 7 to themselves, 6 to 20, 8-15 to 56-63.
constexpr std::array<uint8_t, 16> DefaultPalette() {
  std::array<uint8_t, 16> palette{};
  for (int i = 0; i < 8; ++i) palette[i] = static_cast<uint8_t>(i);
  palette[6] = 20;
  for (int i = 8; i < 16; ++i) palette[i] = static_cast<uint8_t>(48 + i);
  return palette;
}

// The one video memory of the machine. Inline and constant-initialised, so the
// console's many writes reach it without a call or a guard.
inline VideoMemory& Video() {
  static constinit VideoMemory video{.palette = DefaultPalette()};
  return video;
}

// A six-bit display colour (bits 0-2 blue, green, red at 2/3; bits 3-5 at 1/3) as 0xRRGGBB.
uint32_t DisplayRGB(int colour);

// Renders the visible page as 640 x 350 pixels of 0xRRGGBB. Text mode draws each
// cell with the machine font (40 columns: each pixel doubled across); the cursor
// is drawn over its scan lines when cursorOn is true and the cursor is visible.
void RenderVisible(std::vector<uint32_t>& out, bool cursorOn);

}  // namespace platform
