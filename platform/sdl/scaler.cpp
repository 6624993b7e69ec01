#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  if (weight == 0 || a == b) return a;
  const uint32_t w = static_cast<uint32_t>(weight);
  const uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  const uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::Taps(int source, int output, bool nearest) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(output, 0)));
  const int factor = std::max(1, (output + source - 1) / source);
  const double prescaled = static_cast<double>(source) * factor;
  for (int i = 0; i < output; ++i) {
    if (nearest) {
      const int s = std::min(source - 1, static_cast<int>(std::floor((i + 0.5) * source / output)));
      taps[i] = {s, s, 0};
      continue;
    }
    // The centre of output pixel i on the prescaled picture, between two of its pixels.
    const double p = std::clamp((i + 0.5) * prescaled / output - 0.5, 0.0, prescaled - 1);
    const int left = static_cast<int>(std::floor(p));
    const int right = std::min(left + 1, static_cast<int>(prescaled) - 1);
    const int first = left / factor;
    const int second = right / factor;
    const int weight = first == second ? 0 : static_cast<int>(std::nearbyint((p - left) * 256));
    taps[i] = {first, second, weight};
  }
  return taps;
}

void PictureScaler::Configure(int outputWidth, int outputHeight, bool nearest) {
  columns_ = Taps(sourceWidth_, outputWidth, nearest);
  rows_ = Taps(sourceHeight_, outputHeight, nearest);
}

PixelRect PictureScaler::Reach(int x0, int y0, int x1, int y1) const {
  const auto span = [](const std::vector<Tap>& taps, int from, int to, int& start, int& length) {
    int lo = -1, hi = -1;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
      const Tap& t = taps[i];
      const bool touches = (t.first >= from && t.first < to) || (t.weight > 0 && t.second >= from && t.second < to);
      if (!touches) continue;
      if (lo < 0) lo = i;
      hi = i;
    }
    start = std::max(lo, 0);
    length = lo < 0 ? 0 : hi - lo + 1;
  };
  PixelRect r;
  span(columns_, x0, x1, r.x, r.w);
  span(rows_, y0, y1, r.y, r.h);
  if (r.w == 0 || r.h == 0) r.w = r.h = 0;
  return r;
}

void PictureScaler::Scale(const uint32_t* source, const PixelRect& r, uint32_t* out, int outPitchPixels) const {
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Tap& row = rows_[y];
    if (y > r.y) {
      // Most output lines repeat the one above: copy it.
      const Tap& above = rows_[y - 1];
      if (row.first == above.first && row.second == above.second && row.weight == above.weight) {
        uint32_t* line = out + static_cast<size_t>(y) * outPitchPixels;
        std::copy(line - outPitchPixels + r.x, line - outPitchPixels + r.x + r.w, line + r.x);
        continue;
      }
    }
    const uint32_t* top = source + static_cast<size_t>(row.first) * sourceWidth_;
    const uint32_t* bottom = source + static_cast<size_t>(row.second) * sourceWidth_;
    uint32_t* line = out + static_cast<size_t>(y) * outPitchPixels;
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Tap& column = columns_[x];
      const uint32_t upper = Blend(top[column.first], top[column.second], column.weight);
      line[x] = row.weight == 0 ? upper
                                : Blend(upper, Blend(bottom[column.first], bottom[column.second], column.weight),
                                        row.weight);
    }
  }
}

}  // namespace platform
