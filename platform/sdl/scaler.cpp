#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Exact for a weight of 0 and for a == b, so it needs no branch and a row of
// them runs in vector registers.
inline uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  const uint32_t w = static_cast<uint32_t>(weight);
  const uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  const uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// One output row between two rows scaled across. The pointers never overlap,
// and the weight is held apart from what is written, so the loop runs in vectors.
void BlendRow(const uint32_t* __restrict top, const uint32_t* __restrict bottom, uint32_t* __restrict out, size_t width,
              int weight) {
  for (size_t x = 0; x < width; ++x) out[x] = Blend(top[x], bottom[x], weight);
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
  if (r.w <= 0 || r.h <= 0) return;
  // A large part is shared among threads by bands of output rows: at a 4K
  // screen one core alone cannot write the 25 MB of a whole picture in a frame.
  const long pixels = static_cast<long>(r.w) * r.h;
  static const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int parts = static_cast<int>(std::clamp<long>(pixels / kPixelsPerThread, 1, std::min(kMostThreads, hardware)));
  workLines_.resize(static_cast<size_t>(parts));
  std::vector<std::thread> helpers;
  int done = 0;
  for (int part = 1; part < parts; ++part) {
    const int y0 = r.y + r.h * part / parts, y1 = r.y + r.h * (part + 1) / parts;
    try {
      helpers.emplace_back([=, this] {
        ScaleRows(source, {r.x, y0, r.w, y1 - y0}, out, outPitchPixels, workLines_[part]);
      });
      done = part;
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  const int y1 = r.y + r.h * 1 / parts;
  ScaleRows(source, {r.x, r.y, r.w, y1 - r.y}, out, outPitchPixels, workLines_[0]);
  if (done + 1 < parts) {
    const int from = r.y + r.h * (done + 1) / parts;
    ScaleRows(source, {r.x, from, r.w, r.y + r.h - from}, out, outPitchPixels, workLines_[0]);
  }
  for (auto& helper : helpers) helper.join();
}

void PictureScaler::ScaleRows(const uint32_t* source, const PixelRect& r, uint32_t* out, int outPitchPixels,
                              std::vector<uint32_t>& lines) const {
  if (r.w <= 0 || r.h <= 0) return;
  // Each source row that the output rows take from is scaled across once, then
  // every output row is a copy of one of those or a blend of two.
  int first = sourceHeight_, last = -1;
  for (int y = r.y; y < r.y + r.h; ++y) {
    first = std::min(first, rows_[y].first);
    last = std::max(last, rows_[y].weight > 0 ? rows_[y].second : rows_[y].first);
  }
  const size_t width = static_cast<size_t>(r.w);
  lines.resize(static_cast<size_t>(last - first + 1) * width);
  const Tap* columns = columns_.data() + r.x;
  for (int s = first; s <= last; ++s) {
    const uint32_t* in = source + static_cast<size_t>(s) * sourceWidth_;
    uint32_t* line = lines.data() + static_cast<size_t>(s - first) * width;
    for (size_t x = 0; x < width; ++x) {
      const Tap& column = columns[x];
      line[x] = column.weight == 0 ? in[column.first] : Blend(in[column.first], in[column.second], column.weight);
    }
  }
  const auto across = [&](int s) { return lines.data() + static_cast<size_t>(s - first) * width; };
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Tap& row = rows_[y];
    uint32_t* line = out + static_cast<size_t>(y) * outPitchPixels + r.x;
    if (row.weight == 0) {
      std::copy(across(row.first), across(row.first) + width, line);
      continue;
    }
    if (y > r.y) {
      const Tap& above = rows_[y - 1];
      if (row.first == above.first && row.second == above.second && row.weight == above.weight) {
        std::copy(line - outPitchPixels, line - outPitchPixels + width, line);
        continue;
      }
    }
    BlendRow(across(row.first), across(row.second), line, width, row.weight);
  }
}

}  // namespace platform
