/*
 * Turns the video memory returned by Video() into RGB pixels and finds which parts of the picture
 * need drawing again. RenderArea does the drawing: mode 9 maps pixel bytes through the palette,
 * while text cells go through the font and then get the cursor on top. PageChanges::Look compares
 * its own copy with the same memory and returns rectangles in the pixel coordinates RenderArea
 * takes. It updates that copy as it reports, so a caller that leaves a band undrawn needs Forget
 * to see it again.
 */
#include "platform/pc/display.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/font.h"

namespace platform {

uint32_t DisplayRGB(int colour) {
  // Bits 0-2 (blue, green, red) add two thirds, bits 3-5 one third.
  auto level = [colour](int bit) -> uint32_t {
    // Colour 20 (binary 010100) has bits 2 and 4 set: red gets 0xAA, green 0x55 and blue nothing,
    // which makes 0xAA5500.
    return ((colour >> bit) & 1 ? 0xAAu : 0u) + ((colour >> (bit + 3)) & 1 ? 0x55u : 0u);
  };
  return level(2) << 16 | level(1) << 8 | level(0);
}

namespace {

// Draws the cells of rows [row0, row1) and columns [col0, col1), and the cursor
// over its scan lines when it stands in one of them.
void RenderText(const VideoMemory& v, const std::array<uint32_t, 16>& rgb, std::vector<uint32_t>& out, bool cursorOn,
                int row0, int row1, int col0, int col1) {
  const int scale = v.columns == 40 ? 2 : 1;
  const int cellWidth = kCellWidth * scale;
  for (int row = row0; row < row1; ++row) {
    for (int col = col0; col < col1; ++col) {
      // Rows are kMaxColumns cells apart in 40-column mode too. An attribute of 0x1E means colour
      // 14 on colour 1.
      const Cell& cell = v.text[row * kMaxColumns + col];
      const uint32_t fg = rgb[cell.attr & 0x0F];
      const uint32_t bg = rgb[(cell.attr >> 4) & 0x0F];
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = kFont8x14[cell.ch][y];
        uint32_t* line = &out[(row * kCellHeight + y) * kPixelWidth + col * cellWidth];
        // At scale 2, x 0 and 1 both test bit 7, so each font pixel comes out two wide.
        for (int x = 0; x < cellWidth; ++x) line[x] = (bits >> (7 - x / scale)) & 1 ? fg : bg;
      }
    }
  }
  if (!cursorOn || !v.cursorVisible) return;
  // A wrap pending after the last column shows the cursor on that column.
  const int row = std::clamp(v.cursorRow, 1, kTextRows) - 1;
  const int col = std::clamp(v.cursorColumn, 1, v.columns) - 1;
  // A partial drawing must not paint the cursor into a cell it did not redraw.
  if (row < row0 || row >= row1 || col < col0 || col >= col1) return;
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

std::array<uint32_t, 16> PaletteRGB(const VideoMemory& v) {
  std::array<uint32_t, 16> rgb{};
  for (int i = 0; i < 16; ++i) rgb[i] = DisplayRGB(v.palette[i]);
  return rgb;
}

int CellWidth(const VideoMemory& v) { return v.columns == 40 ? 2 * kCellWidth : kCellWidth; }

}  // namespace

void RenderVisible(std::vector<uint32_t>& out, bool cursorOn) {
  out.resize(static_cast<size_t>(kPixelWidth) * kPixelHeight);
  RenderArea(out, {0, 0, kPixelWidth, kPixelHeight}, cursorOn);
}

void RenderArea(std::vector<uint32_t>& out, const PixelRect& r, bool cursorOn) {
  const VideoMemory& v = Video();
  out.resize(static_cast<size_t>(kPixelWidth) * kPixelHeight);
  // Holding the far edge at x0 or beyond turns a negative width, or a rectangle off the page, into
  // an empty one.
  const int x0 = std::clamp(r.x, 0, kPixelWidth), x1 = std::clamp(r.x + r.w, x0, kPixelWidth);
  const int y0 = std::clamp(r.y, 0, kPixelHeight), y1 = std::clamp(r.y + r.h, y0, kPixelHeight);
  if (x0 == x1 || y0 == y1) return;
  const std::array<uint32_t, 16> rgb = PaletteRGB(v);
  if (v.mode == 9) {
    const auto& page = v.pixels[v.visiblePage & 1];
    for (int y = y0; y < y1; ++y) {
      const size_t at = static_cast<size_t>(y) * kPixelWidth;
      std::transform(page.begin() + at + x0, page.begin() + at + x1, out.begin() + at + x0,
                     [&](uint8_t a) { return rgb[a & 0x0F]; });
    }
    return;
  }
  const int cellWidth = CellWidth(v);
  RenderText(v, rgb, out, cursorOn, y0 / kCellHeight, (y1 + kCellHeight - 1) / kCellHeight, x0 / cellWidth,
             std::min(v.columns, (x1 + cellWidth - 1) / cellWidth));
}

// The result refers to bands_, so the next call overwrites it.
const std::vector<PixelRect>& PageChanges::Look(bool cursorOn) {
  const VideoMemory& v = Video();
  bands_.clear();
  CursorLook cursor;
  // An undrawn cursor keeps the default values, so moving it while hidden compares equal and
  // yields no band.
  if (v.mode != 9 && v.cursorVisible && cursorOn) {
    cursor = {true, std::clamp(v.cursorRow, 1, kTextRows) - 1, std::clamp(v.cursorColumn, 1, v.columns) - 1,
              v.cursorStart, v.cursorStop};
  }
  // These can alter the whole picture without any cell or pixel byte changing, so the copy is
  // taken afresh. The page number counts only in mode 9, since text drawing ignores it.
  if (!known_ || v.mode != mode_ || v.columns != columns_ || v.palette != palette_ ||
      (v.mode == 9 && v.visiblePage != page_)) {
    known_ = true;
    mode_ = v.mode;
    columns_ = v.columns;
    palette_ = v.palette;
    page_ = v.visiblePage;
    changes_ = v.changes;
    cursor_ = cursor;
    if (v.mode == 9) {
      const auto& page = v.pixels[v.visiblePage & 1];
      pixels_.assign(page.begin(), page.end());
    } else {
      text_ = v.text;
    }
    Whole();
    return bands_;
  }
  const int cellWidth = CellWidth(v);
  if (v.changes != changes_) {
    changes_ = v.changes;
    if (v.mode == 9) {
      const uint8_t* page = v.pixels[v.visiblePage & 1].data();
      for (int y = 0; y < kPixelHeight; ++y) {
        const uint8_t* now = page + static_cast<size_t>(y) * kPixelWidth;
        uint8_t* was = pixels_.data() + static_cast<size_t>(y) * kPixelWidth;
        // Skipping equal rows also guarantees the two scans below a differing byte to stop at.
        if (std::memcmp(now, was, kPixelWidth) == 0) continue;
        int x0 = 0, x1 = kPixelWidth;
        while (now[x0] == was[x0]) ++x0;
        while (now[x1 - 1] == was[x1 - 1]) --x1;
        std::memcpy(was + x0, now + x0, static_cast<size_t>(x1 - x0));
        Band(y, y + 1, x0, x1);
      }
    } else {
      for (int row = 0; row < kTextRows; ++row) {
        const Cell* now = v.text.data() + row * kMaxColumns;
        Cell* was = text_.data() + row * kMaxColumns;
        int c0 = 0, c1 = v.columns;
        while (c0 < c1 && now[c0].ch == was[c0].ch && now[c0].attr == was[c0].attr) ++c0;
        // An unchanged row must leave here, because the backward scan has no bound of its own.
        if (c0 == c1) continue;
        while (now[c1 - 1].ch == was[c1 - 1].ch && now[c1 - 1].attr == was[c1 - 1].attr) --c1;
        std::copy(now + c0, now + c1, was + c0);
        Band(row * kCellHeight, (row + 1) * kCellHeight, c0 * cellWidth, c1 * cellWidth);
      }
    }
  }
  if (!(cursor == cursor_)) {
    // The old cell is redrawn to erase the cursor and the new one to show it. In a blink only one
    // of the two is drawn, so one cell results.
    for (const CursorLook& c : {cursor_, cursor}) {
      if (c.drawn) {
        Band(c.row * kCellHeight, (c.row + 1) * kCellHeight, c.column * cellWidth, (c.column + 1) * cellWidth);
      }
    }
    cursor_ = cursor;
  }
  // Top to bottom; those that touch or overlap become one, and the nearest two
  // while there are too many.
  std::sort(bands_.begin(), bands_.end(), [](const PixelRect& a, const PixelRect& b) { return a.y < b.y; });
  // Replaces bands i and i + 1, which must both exist, with their bounding box. The sort lets a.y
  // stay as the top.
  const auto merge = [this](size_t i) {
    PixelRect& a = bands_[i];
    const PixelRect& b = bands_[i + 1];
    const int x0 = std::min(a.x, b.x), x1 = std::max(a.x + a.w, b.x + b.w);
    const int y1 = std::max(a.y + a.h, b.y + b.h);
    a = {x0, a.y, x1 - x0, y1 - a.y};
    bands_.erase(bands_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  };
  // After a merge i stays put, since the grown band may now reach the next one.
  for (size_t i = 0; i + 1 < bands_.size();) {
    if (bands_[i + 1].y <= bands_[i].y + bands_[i].h) {
      merge(i);
    } else {
      ++i;
    }
  }
  // The bands left have gaps between them; closing the smallest gap adds the fewest unchanged
  // lines, and a tie goes to the upper pair.
  while (bands_.size() > kMostBands) {
    size_t nearest = 0;
    for (size_t i = 1; i + 1 < bands_.size(); ++i) {
      const auto gap = [this](size_t j) { return bands_[j + 1].y - (bands_[j].y + bands_[j].h); };
      if (gap(i) < gap(nearest)) nearest = i;
    }
    merge(nearest);
  }
  return bands_;
}

void PageChanges::Band(int y0, int y1, int x0, int x1) {
  // A row that continues the band above it joins it.
  if (!bands_.empty()) {
    // Only the last band is tried, which suits rows arriving from top to bottom; cursor cells may
    // come out of order and rely on the merging in Look.
    PixelRect& last = bands_.back();
    if (last.y + last.h == y0) {
      const int left = std::min(last.x, x0), right = std::max(last.x + last.w, x1);
      last = {left, last.y, right - left, y1 - last.y};
      return;
    }
  }
  bands_.push_back({x0, y0, x1 - x0, y1 - y0});
}

void PageChanges::Whole() {
  bands_.clear();
  bands_.push_back({0, 0, kPixelWidth, kPixelHeight});
}

// Both vectors must hold a full picture. right and bottom are inclusive until the end, so a single
// differing pixel at (5, 7) gives {5, 7, 1, 1}.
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
