// Scaling the 640 x 350 picture to the window, sharply: each pixel is blown up
// to a whole multiple at least as large as the output (nearest neighbour), and
// that is smoothed to the output size (bilinear), so only the seams between
// pixels are blended and nothing is blurred. With whole multiples only, it is
// plain nearest neighbour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/display.h"

namespace platform {

class PictureScaler {
 public:
  PictureScaler(int sourceWidth, int sourceHeight) : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {}

  void Configure(int outputWidth, int outputHeight, bool nearest);

  // The output pixels that source pixels [x0, x1) x [y0, y1) reach.
  PixelRect Reach(int x0, int y0, int x1, int y1) const;

  // Writes the output pixels of r from the source picture (0xRRGGBB, rows of
  // sourceWidth) into out, whose (0, 0) is the output's top left. Not for two
  // threads at once: it keeps its working rows.
  void Scale(const uint32_t* source, const PixelRect& r, uint32_t* out, int outPitchPixels) const;

 private:
  // For one output column or row: the two source pixels it takes from and the
  // weight of the second (0 to 256).
  struct Tap {
    int first, second, weight;
  };
  static std::vector<Tap> Taps(int source, int output, bool nearest);
  void ScaleRows(const uint32_t* source, const PixelRect& r, uint32_t* out, int outPitchPixels,
                 std::vector<uint32_t>& lines) const;

  static constexpr long kPixelsPerThread = 250'000;  // below this a thread costs more than it saves
  static constexpr int kMostThreads = 8;

  int sourceWidth_, sourceHeight_;
  std::vector<Tap> columns_, rows_;
  mutable std::vector<std::vector<uint32_t>> workLines_;  // source rows scaled across, a set per thread
};

}  // namespace platform
