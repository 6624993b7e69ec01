#include "platform/pc/display.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/pc/font.h"

namespace platform {

uint32_t DisplayRGB(int colour) {
  // Bits 0-2 (blue, green, red) add two thirds, bits 3-5 one third.
  auto level = [colour](int bit) -> uint32_t {
    return ((colour >> bit) & 1 ? 0xAAu : 0u) + ((colour >> (bit + 3)) & 1 ? 0x55u : 0u);
  };
  return level(2) << 16 | level(1) << 8 | level(0);
}

namespace {

void RenderText(const VideoMemory& v, const std::array<uint32_t, 16>& rgb, std::vector<uint32_t>& out,
                bool cursorOn) {
  const int scale = v.columns == 40 ? 2 : 1;
  const int cellWidth = kCellWidth * scale;
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < v.columns; ++col) {
      const Cell& cell = v.text[row * kMaxColumns + col];
      const uint32_t fg = rgb[cell.attr & 0x0F];
      const uint32_t bg = rgb[(cell.attr >> 4) & 0x0F];
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = kFont8x14[cell.ch][y];
        uint32_t* line = &out[(row * kCellHeight + y) * kPixelWidth + col * cellWidth];
        for (int x = 0; x < cellWidth; ++x) line[x] = (bits >> (7 - x / scale)) & 1 ? fg : bg;
      }
    }
  }
  if (!cursorOn || !v.cursorVisible) return;
  // A wrap pending after the last column shows the cursor on that column.
  const int row = std::clamp(v.cursorRow, 1, kTextRows) - 1;
  const int col = std::clamp(v.cursorColumn, 1, v.columns) - 1;
  const uint32_t colour = rgb[v.text[row * kMaxColumns + col].attr & 0x0F];
  auto drawLine = [&](int y) {
    uint32_t* line = &out[(row * kCellHeight + y) * kPixelWidth + col * cellWidth];
    std::fill(line, line + cellWidth, colour);
  };
  const int start = v.cursorStart;
  const int stop = v.cursorStop;
  if (start <= stop) {
    for (int y = std::max(start, 0); y <= std::min(stop, kCellHeight - 1); ++y) drawLine(y);
  } else {
    // A start below the stop line wraps round: two pieces, bottom and top.
    for (int y = std::max(start, 0); y < kCellHeight; ++y) drawLine(y);
    for (int y = 0; y <= std::min(stop, kCellHeight - 1); ++y) drawLine(y);
  }
}

}  // namespace

void RenderVisible(std::vector<uint32_t>& out, bool cursorOn) {
  const VideoMemory& v = Video();
  out.resize(static_cast<size_t>(kPixelWidth) * kPixelHeight);
  std::array<uint32_t, 16> rgb{};
  for (int i = 0; i < 16; ++i) rgb[i] = DisplayRGB(v.palette[i]);
  if (v.mode == 9) {
    const auto& page = v.pixels[v.visiblePage & 1];
    std::transform(page.begin(), page.end(), out.begin(), [&](uint8_t a) { return rgb[a & 0x0F]; });
    return;
  }
  RenderText(v, rgb, out, cursorOn);
}

double WallTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long hundredths = now.tv_nsec / 10'000'000;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(hundredths) / 100.0;
}

PixelRect ChangedRect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int top = -1, bottom = -1, left = kPixelWidth, right = -1;
  for (int y = 0; y < kPixelHeight; ++y) {
    const uint32_t* ra = &a[static_cast<size_t>(y) * kPixelWidth];
    const uint32_t* rb = &b[static_cast<size_t>(y) * kPixelWidth];
    if (std::memcmp(ra, rb, kPixelWidth * sizeof(uint32_t)) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (ra[x0] == rb[x0]) ++x0;
    int x1 = kPixelWidth - 1;
    while (ra[x1] == rb[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace platform
