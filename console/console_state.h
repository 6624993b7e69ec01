// State shared by the console's own files; not part of its interface.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "platform/machine.h"

namespace console::detail {

// The clipping window of mode 9, inclusive pixel corners.
struct GraphicsWindow {
  bool set = false;
  int x1 = 0, y1 = 0, x2 = platform::kPixelWidth - 1, y2 = platform::kPixelHeight - 1;
};

// What the console keeps beside the video memory (which holds mode, pages,
// palette and cursor).
struct ConsoleState {
  int foreground = 7;
  int background = 0;
  int viewTop = 1;
  int viewBottom = 24;
  GraphicsWindow window;
  bool printerOpen = false;
  int printerColumn = 0;  // printable characters sent on the current printer line
};

inline ConsoleState& State() {
  static constinit ConsoleState state;
  return state;
}

// What each text cell of the two pages of mode 9 is known to show, so that a
// glyph printed over the same glyph in the same colour need not be drawn again:
// the glyph and colour drawn there (glyph | colour << 8), all colour 0, or
// unknown once anything else wrote to the cell's pixels. Every write to a page
// keeps it true. Any glyph in colour 0 is all colour 0, so glyph 1 in colour 0
// is the same as kBlank, and glyph 0 in colour 0 merely forgets the cell.
struct CellMemory {
  static constexpr uint16_t kUnknown = 0;
  static constexpr uint16_t kBlank = 1;  // all colour 0

  std::array<std::array<uint16_t, platform::kTextRows * platform::kMaxColumns>, 2> cells{};

  uint16_t* Row(int page, int row) {
    return &cells[static_cast<size_t>(page)][static_cast<size_t>(row * platform::kMaxColumns)];
  }
  void SetAll(int page, uint16_t value) { cells[static_cast<size_t>(page)].fill(value); }
  bool AllBlank(int page) const {
    const auto& c = cells[static_cast<size_t>(page)];
    return std::all_of(c.begin(), c.end(), [](uint16_t shown) { return shown == kBlank; });
  }
  // Forgets the cells holding pixels x1..x2 of pixel rows y1..y2 (on the page).
  void Forget(int page, int x1, int y1, int x2, int y2) {
    for (int row = y1 / platform::kCellHeight; row <= y2 / platform::kCellHeight; ++row) {
      uint16_t* cell = Row(page, row);
      std::fill(cell + x1 / platform::kCellWidth, cell + x2 / platform::kCellWidth + 1, kUnknown);
    }
  }
  void ForgetPixel(int page, int x, int y) {
    Row(page, y / platform::kCellHeight)[x / platform::kCellWidth] = kUnknown;
  }
};

inline CellMemory& Cells() {
  static constinit CellMemory cells;
  return cells;
}

// The first character in [p, end) that is a or b, or end; sixteen at a time
// where the machine has SSE2. A range of sixteen or more ends with the last
// sixteen, the ones already looked at masked off.
inline const char* FindEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i as = _mm_set1_epi8(a);
  const __m128i bs = _mm_set1_epi8(b);
  const auto matches = [&](const char* at) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(sixteen, as), _mm_cmpeq_epi8(sixteen, bs))));
  };
  if (end - p >= 16) {
    for (; end - p >= 16; p += 16) {
      if (const unsigned found = matches(p); found != 0) return p + std::countr_zero(found);
    }
    if (p == end) return end;
    const char* last = end - 16;
    const unsigned found = matches(last) >> (p - last);
    return found != 0 ? p + std::countr_zero(found) : end;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

// Raises "Illegal function call" unless ok.
void Require(bool ok);
inline void RequireRange(int value, int lo, int hi) { Require(value >= lo && value <= hi); }

// Fills a rectangle of the active page of mode 9 (inclusive corners on the page).
void FillPixels(int x1, int y1, int x2, int y2, uint8_t colour);

// The formats, appended to out.
void AppendNumber(std::string& out, float value);
void AppendTemplate(std::string& out, const std::string& fieldTemplate, const Value* values, size_t count);

}  // namespace console::detail
