// The band-limited renderer: the tone queue's entries as samples of a square
// wave whose edges are band-limited steps, so high tones do not alias.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "SOUNDS/tone_queue.h"

namespace SOUNDS::detail {

class Renderer {
 public:
  static constexpr int kHalfWidth = 16;  // samples the output lags by
  static constexpr int kRing = 64;       // output ring, at least 2 * kHalfWidth + 1

  // Builds the band-limited step table, which the first Render otherwise builds.
  static void Prepare();
  // Fills count samples at rate, moving the queue's playhead by them.
  void Render(ToneQueue& queue, float* out, size_t count, int rate);

 private:
  bool Audible(const ToneQueue::Playhead& playhead) const;
  void FollowEntry(const ToneQueue::Playhead& playhead);

  int rate_ = 0;
  double rampStep_ = 0;
  bool oscillating_ = false;
  double oscHz_ = 0;
  double phase_ = 0;  // of a period; +1 in [0, 0.5), -1 in [0.5, 1)
  float level_ = 1;
  double gain_ = 0;
  std::array<float, kRing> ring_{};
  uint64_t position_ = 0;  // samples rendered
};

}  // namespace SOUNDS::detail
