#include "platform/sdl/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/pc/display.h"

namespace platform {

namespace {

class Canvas {
 public:
  explicit Canvas(int size) : size_(size), rgba_(static_cast<size_t>(size) * size * 4, 0) {}

  void Fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
    for (int y = std::max(y0, 0); y < std::min(y1, size_); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, size_); ++x) Put(x, y, rgb);
    }
  }

  // A line of whole pixels from (x0, y0) to (x1, y1), each point a square of the pen's width.
  void Line(int x0, int y0, int x1, int y1, int pen, uint32_t rgb) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const int x = steps == 0 ? x0 : x0 + static_cast<int>(std::lround(static_cast<double>(x1 - x0) * i / steps));
      const int y = steps == 0 ? y0 : y0 + static_cast<int>(std::lround(static_cast<double>(y1 - y0) * i / steps));
      Fill(x, y, x + pen, y + pen, rgb);
    }
  }

  void Frame(int x0, int y0, int x1, int y1, int pen, uint32_t rgb) {
    Fill(x0, y0, x1, y0 + pen, rgb);
    Fill(x0, y1 - pen, x1, y1, rgb);
    Fill(x0, y0, x0 + pen, y1, rgb);
    Fill(x1 - pen, y0, x1, y1, rgb);
  }

  std::vector<uint8_t> Take() { return std::move(rgba_); }

 private:
  void Put(int x, int y, uint32_t rgb) {
    uint8_t* p = &rgba_[(static_cast<size_t>(y) * size_ + x) * 4];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
    p[3] = 0xFF;
  }

  int size_;
  std::vector<uint8_t> rgba_;
};

}  // namespace

std::vector<uint8_t> DrawIconMark(int size) {
  // The board's colours: the blue of the sector, its cyan side face, white edges
  // and the station in yellow.
  const uint32_t black = DisplayRGB(0), blue = DisplayRGB(1), cyan = DisplayRGB(3), white = DisplayRGB(63),
                 yellow = DisplayRGB(62);
  Canvas c(size);
  const int pen = std::max(1, size / 16);
  // A black edge keeps the white outline clear on a light panel. The near face
  // fills the rest; the far face sits nearly a third of the way in on every side.
  const int near0 = pen, near1 = size - pen;
  const int far0 = size * 5 / 16, far1 = size - far0;
  c.Fill(0, 0, size, size, black);
  c.Fill(near0, near0, near1, near1, blue);
  for (int y = near0; y < near1; ++y) {
    // The right side face between the two squares, as the board shades it.
    const int d = std::min(y - near0, near1 - 1 - y);
    const int inner = std::max(far1, near1 - 1 - d);
    if (y >= far0 && y < far1)
      c.Fill(far1, y, near1, y + 1, cyan);
    else if (inner < near1)
      c.Fill(inner, y, near1, y + 1, cyan);
  }
  c.Frame(near0, near0, near1, near1, pen, white);
  c.Frame(far0, far0, far1, far1, pen, white);
  const int last = near1 - pen, farLast = far1 - pen;
  c.Line(near0, near0, far0, far0, pen, white);
  c.Line(last, near0, farLast, far0, pen, white);
  c.Line(near0, last, far0, farLast, pen, white);
  c.Line(last, last, farLast, farLast, pen, white);
  // The station: a square at the centre, a quarter of the far face wide.
  const int half = std::max(1, size / 16);
  const int mid = size / 2;
  c.Fill(mid - half, mid - half, mid + half, mid + half, yellow);
  return c.Take();
}

}  // namespace platform
