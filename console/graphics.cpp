// Drawing on the active page of mode 9: the clipping window, lines, boxes and
// flood fill. Coordinates are absolute pixels; what falls outside the window
// (or the page) is dropped.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "console/console_state.h"
#include "platform/machine.h"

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
  const int pageNumber = platform::Video().activePage;
  if (x1 == x2 || y1 == y2) {
    // Level and upright lines are the same pixels, clipped as one span.
    const int left = std::max(std::min(x1, x2), clip.x1);
    const int right = std::min(std::max(x1, x2), clip.x2);
    const int top = std::max(std::min(y1, y2), clip.y1);
    const int bottom = std::min(std::max(y1, y2), clip.y2);
    if (left <= right && top <= bottom) {
      if (left == right) {
        for (int y = top; y <= bottom; ++y) page[y * kPixelWidth + left] = colour;
      } else {
        for (int y = top; y <= bottom; ++y) std::fill_n(page + y * kPixelWidth + left, right - left + 1, colour);
      }
      detail::Cells().Forget(pageNumber, left, top, right, bottom);
    }
    ++platform::Video().changes;
    return;
  }
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (clip.Contains(x1, y1)) {
      page[y1 * kPixelWidth + x1] = colour;
      detail::Cells().ForgetPixel(pageNumber, x1, y1);
    }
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

// The pixels a flood fill stops at (the paint and the border colours), tested
// sixteen at a time where the machine has SSE2, else eight at a time: a word of
// pixels gives a mask with bit 7 set in each byte that holds one of the two colours.
class FillStops {
 public:
  FillStops(uint8_t paint, uint8_t border) : paint_(paint), border_(border) {
#if defined(__SSE2__)
    paint16_ = _mm_set1_epi8(static_cast<char>(paint));
    border16_ = _mm_set1_epi8(static_cast<char>(border));
#endif
  }

  bool Stops(uint8_t c) const { return c == paint_ || c == border_; }

  // The first pixel of row[from..to] that stops the fill, or to + 1.
  int FindStop(const uint8_t* row, int from, int to) const {
    int x = from;
#if defined(__SSE2__)
    for (; x + 15 <= to; x += 16) {
      if (const unsigned m = Mask16(row + x)) return x + std::countr_zero(m);
    }
#endif
    if constexpr (kWordwise) {
      for (; x + 7 <= to; x += 8) {
        if (const uint64_t m = Mask(row + x)) return x + std::countr_zero(m) / 8;
      }
    }
    for (; x <= to; ++x) {
      if (Stops(row[x])) return x;
    }
    return to + 1;
  }

  // The first pixel of row[from..to] that does not stop the fill, or to + 1.
  int FindOpen(const uint8_t* row, int from, int to) const {
    int x = from;
#if defined(__SSE2__)
    for (; x + 15 <= to; x += 16) {
      if (const unsigned m = ~Mask16(row + x) & 0xFFFFu) return x + std::countr_zero(m);
    }
#endif
    if constexpr (kWordwise) {
      for (; x + 7 <= to; x += 8) {
        if (const uint64_t m = ~Mask(row + x) & kHigh) return x + std::countr_zero(m) / 8;
      }
    }
    for (; x <= to; ++x) {
      if (!Stops(row[x])) return x;
    }
    return to + 1;
  }

  // The last pixel of row[from..to] that stops the fill, or from - 1.
  int FindStopBack(const uint8_t* row, int from, int to) const {
    int x = to;
#if defined(__SSE2__)
    for (; x - 15 >= from; x -= 16) {
      if (const unsigned m = Mask16(row + x - 15)) return x - 15 + (31 - std::countl_zero(m));
    }
#endif
    if constexpr (kWordwise) {
      for (; x - 7 >= from; x -= 8) {
        if (const uint64_t m = Mask(row + x - 7)) return x - 7 + (63 - std::countl_zero(m)) / 8;
      }
    }
    for (; x >= from; --x) {
      if (Stops(row[x])) return x;
    }
    return from - 1;
  }

 private:
  // The first pixel of a word is its lowest byte only on a little-endian machine.
  static constexpr bool kWordwise = std::endian::native == std::endian::little;
  static constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  static constexpr uint64_t kHigh = ~kLow;
  static constexpr uint64_t kOnes = 0x0101010101010101ull;

  // Bit 7 set in exactly the zero bytes of x.
  static uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLow) + kLow) | x | kLow); }

  uint64_t Mask(const uint8_t* pixels) const {
    uint64_t w;
    std::memcpy(&w, pixels, sizeof w);
    return ZeroBytes(w ^ (paint_ * kOnes)) | ZeroBytes(w ^ (border_ * kOnes));
  }

#if defined(__SSE2__)
  // Bit i set where pixel i of the sixteen stops the fill.
  unsigned Mask16(const uint8_t* pixels) const {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, paint16_), _mm_cmpeq_epi8(w, border16_))));
  }
  __m128i paint16_;
  __m128i border16_;
#endif
  uint64_t paint_;
  uint64_t border_;
};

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
  const FillStops stops(p, b);
  if (!clip.Contains(x, y) || stops.Stops(page[y * kPixelWidth + x])) return;

  // Scan-line fill with an explicit stack of seed points: each seed paints its
  // whole run, then seeds each open run of the rows above and below it.
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    uint8_t* row = page + sy * kPixelWidth;
    if (stops.Stops(row[sx])) continue;
    const int left = stops.FindStopBack(row, clip.x1, sx - 1) + 1;
    const int right = stops.FindStop(row, sx + 1, clip.x2) - 1;
    std::fill(row + left, row + right + 1, p);
    detail::Cells().Forget(platform::Video().activePage, left, sy, right, sy);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < clip.y1 || ny > clip.y2) continue;
      const uint8_t* next = page + ny * kPixelWidth;
      for (int nx = stops.FindOpen(next, left, right); nx <= right; nx = stops.FindOpen(next, nx, right)) {
        seeds.emplace_back(nx, ny);
        nx = stops.FindStop(next, nx, right);
      }
    }
  }
  ++platform::Video().changes;
}

}  // namespace console
