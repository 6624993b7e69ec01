// Drawing on the active page of mode 9: the clipping window, lines, boxes and
// flood fill. Coordinates are absolute pixels; what falls outside the window
// (or the page) is dropped.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/state.h"
#include "platform/video.h"

namespace console {

namespace {

using detail::Require;
using detail::RequireRange;
using detail::State;
using platform::kPixelHeight;
using platform::kPixelWidth;

struct Clip {
  int x1, y1, x2, y2;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

Clip CurrentClip() {
  const detail::GraphicsWindow& w = State().window;
  if (w.set) return {w.x1, w.y1, w.x2, w.y2};
  return {0, 0, kPixelWidth - 1, kPixelHeight - 1};
}

void RequireGraphics() { Require(platform::Video().mode == 9); }

// Coordinates are 16-bit on the machine; beyond that is an error, not a very long line.
void RequireCoordinate(int value) { RequireRange(value, -32768, 32767); }

uint8_t* Page() {
  platform::VideoMemory& v = platform::Video();
  return v.pixels[v.activePage].data();
}

// Bresenham's line, both end points included, each pixel clipped.
void Line(int x1, int y1, int x2, int y2, uint8_t colour, const Clip& clip) {
  uint8_t* page = Page();
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (clip.Contains(x1, y1)) page[y1 * kPixelWidth + x1] = colour;
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++platform::Video().changes;
}

void Box(int x1, int y1, int x2, int y2, uint8_t colour, const Clip& clip) {
  Line(x1, y1, x2, y1, colour, clip);
  Line(x2, y1, x2, y2, colour, clip);
  Line(x2, y2, x1, y2, colour, clip);
  Line(x1, y2, x1, y1, colour, clip);
}

}  // namespace

void SetGraphicsWindow(int x1, int y1, int x2, int y2, int fill, int border) {
  RequireGraphics();
  RequireRange(x1, 0, kPixelWidth - 1);
  RequireRange(x2, 0, kPixelWidth - 1);
  RequireRange(y1, 0, kPixelHeight - 1);
  RequireRange(y2, 0, kPixelHeight - 1);
  RequireRange(fill, 0, 15);
  RequireRange(border, 0, 15);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  detail::FillPixels(x1, y1, x2, y2, static_cast<uint8_t>(fill));
  // The outline lies one pixel outside the window, drawn before clipping starts.
  Box(x1 - 1, y1 - 1, x2 + 1, y2 + 1, static_cast<uint8_t>(border), Clip{0, 0, kPixelWidth - 1, kPixelHeight - 1});
  State().window = {true, x1, y1, x2, y2};
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  RequireGraphics();
  for (int c : {x1, y1, x2, y2}) RequireCoordinate(c);
  RequireRange(colour, 0, 15);
  Line(x1, y1, x2, y2, static_cast<uint8_t>(colour), CurrentClip());
}

void DrawBox(int x1, int y1, int x2, int y2, int colour) {
  RequireGraphics();
  for (int c : {x1, y1, x2, y2}) RequireCoordinate(c);
  RequireRange(colour, 0, 15);
  Box(x1, y1, x2, y2, static_cast<uint8_t>(colour), CurrentClip());
}

void FloodFill(int x, int y, int paint, int border) {
  RequireGraphics();
  RequireCoordinate(x);
  RequireCoordinate(y);
  RequireRange(paint, 0, 15);
  RequireRange(border, 0, 15);
  const Clip clip = CurrentClip();
  uint8_t* page = Page();
  const auto p = static_cast<uint8_t>(paint);
  const auto b = static_cast<uint8_t>(border);
  auto open = [p, b](uint8_t c) { return c != p && c != b; };
  if (!clip.Contains(x, y) || !open(page[y * kPixelWidth + x])) return;

  // Scan-line fill with an explicit stack of seed points: each seed paints its
  // whole run, then seeds each open run of the rows above and below it.
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    uint8_t* row = page + sy * kPixelWidth;
    if (!open(row[sx])) continue;
    int left = sx;
    while (left > clip.x1 && open(row[left - 1])) --left;
    int right = sx;
    while (right < clip.x2 && open(row[right + 1])) ++right;
    std::fill(row + left, row + right + 1, p);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < clip.y1 || ny > clip.y2) continue;
      const uint8_t* next = page + ny * kPixelWidth;
      for (int nx = left; nx <= right;) {
        while (nx <= right && !open(next[nx])) ++nx;
        if (nx > right) break;
        seeds.emplace_back(nx, ny);
        while (nx <= right && open(next[nx])) ++nx;
      }
    }
  }
  ++platform::Video().changes;
}

}  // namespace console
