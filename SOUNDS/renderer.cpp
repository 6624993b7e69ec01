// Rendering: a square wave of +-kAmplitude whose edges are band-limited steps
// (a Blackman-windowed sinc, integrated, applied at the edge's exact fractional
// time), so high tones do not alias. The output lags by kHalfWidth samples so each
// step can reach both sides of its edge. A short gain ramp starts and ends a
// sounding stretch, so no click is heard; a frequency change keeps the phase.
#include "SOUNDS/renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace SOUNDS::detail {
namespace {

constexpr int kHalfWidth = Renderer::kHalfWidth;
constexpr int kRing = Renderer::kRing;
constexpr int kTaps = 2 * kHalfWidth;
constexpr int kPhases = 64;
constexpr float kAmplitude = 0.25f;   // peak level, about -12 dBFS
constexpr double kCutoff = 0.44;      // of the sample rate
constexpr double kMaxToneHz = 20000;  // above this a tone is inaudible and rendered silent
constexpr double kRampSeconds = 0.001;
static_assert(kRing >= kTaps + 1);

// residual[p][j]: band-limited unit step minus the ideal one, at sample offset
// j - kHalfWidth + p / kPhases from the edge.
struct StepTable {
  float residual[kPhases + 1][kTaps];
};

StepTable MakeStepTable() {
  constexpr int kFine = kPhases * 8;  // integration points per sample
  constexpr int kPoints = kTaps * kFine;
  std::vector<double> integral(kPoints + 1, 0.0);
  auto kernel = [](double x) {
    const double y = 2 * kCutoff * x;
    const double sinc = y == 0 ? 1.0 : std::sin(std::numbers::pi * y) / (std::numbers::pi * y);
    const double a = std::numbers::pi * x / kHalfWidth;
    const double window = 0.42 + 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
    return 2 * kCutoff * sinc * window;
  };
  double previous = kernel(-kHalfWidth);
  for (int k = 1; k <= kPoints; ++k) {
    const double value = kernel(-kHalfWidth + static_cast<double>(k) / kFine);
    integral[k] = integral[k - 1] + (previous + value) / (2.0 * kFine);
    previous = value;
  }
  const double total = integral[kPoints];
  StepTable table{};
  for (int p = 0; p <= kPhases; ++p) {
    for (int j = 0; j < kTaps; ++j) {
      const int k = j * kFine + p * (kFine / kPhases);  // x = j - kHalfWidth + p / kPhases
      // The naive wave has stepped from sample kHalfWidth on, for every phase of
      // the edge (an edge at phase kPhases lies on the sample before).
      const double stepped = k <= kPoints ? integral[k] / total : 1.0;
      table.residual[p][j] = static_cast<float>(stepped - (j >= kHalfWidth ? 1.0 : 0.0));
    }
  }
  return table;
}

const StepTable& Steps() {
  static const StepTable table = MakeStepTable();
  return table;
}

}  // namespace

void Renderer::Prepare() { Steps(); }

bool Renderer::Audible(const ToneQueue::Playhead& playhead) const {
  return playhead.active && playhead.tone && playhead.frequency > 0 && playhead.frequency <= kMaxToneHz &&
         playhead.frequency < kCutoff * rate_;
}

// A new entry has started: an audible tone sets the oscillator's frequency,
// starting it at phase 0 if it was stopped; anything else lets it ring out.
void Renderer::FollowEntry(const ToneQueue::Playhead& playhead) {
  if (!Audible(playhead)) return;
  if (!oscillating_) {
    oscillating_ = true;
    phase_ = 0;
    level_ = 1;
  }
  oscHz_ = playhead.frequency;
}

void Renderer::Render(ToneQueue& queue, float* out, size_t count, int rate) {
  const ToneQueue::Playhead& playhead = queue.playhead();
  queue.UseScale(rate);
  if (rate_ != rate) {
    rate_ = rate;
    rampStep_ = 1.0 / std::max(1.0, kRampSeconds * rate);
  }
  const StepTable& table = Steps();
  const double partsPerSample = static_cast<double>(ToneQueue::kPartsPerStep);
  for (size_t s = 0; s < count; ++s) {
    if (!playhead.active) {
      if (queue.Queued() != 0 && queue.TakeNext()) {
        FollowEntry(playhead);
      } else if (!oscillating_ && gain_ == 0) {
        // Silence with nothing queued (a stopped playhead has nothing left of an
        // entry): only the ring's last steps drain out, as the walk below would.
        const uint64_t n = position_++;
        ring_[n % kRing] += 0.0f;
        float& due = ring_[(n - kHalfWidth) % kRing];
        out[s] = due;
        due = 0;
        continue;
      }
    }
    const double target = Audible(playhead) ? 1.0 : 0.0;
    if (gain_ < target) {
      gain_ = std::min(target, gain_ + rampStep_);
    } else if (gain_ > target) {
      gain_ = std::max(target, gain_ - rampStep_);
    }
    if (gain_ == 0 && target == 0) oscillating_ = false;
    const float g = static_cast<float>(gain_ * gain_ * (3 - 2 * gain_));
    const uint64_t n = position_;

    // Walk the interval from the previous sample to this one: entry boundaries
    // at their exact times, oscillator edges in between.
    double t = 0;
    for (;;) {
      double end = 1;
      bool boundary = false;
      if (playhead.active && playhead.remaining <= ToneQueue::kPartsPerStep) {
        end = static_cast<double>(playhead.remaining) / partsPerSample;
        boundary = true;
      }
      if (oscillating_) {
        const double increment = oscHz_ / rate;
        for (;;) {
          const double edgePhase = phase_ < 0.5 ? 0.5 : 1.0;
          const double toEdge = std::max(0.0, (edgePhase - phase_) / increment);
          if (t + toEdge > end) {
            phase_ += increment * (end - t);
            break;
          }
          t += toEdge;
          phase_ = edgePhase == 1.0 ? 0.0 : 0.5;
          const float delta = -2 * level_ * kAmplitude * g;
          level_ = -level_;
          // Edge at n - 1 + t; the step reaches samples n - kHalfWidth ...
          const double fp = (1 - t) * kPhases;
          const int p = std::min(kPhases - 1, static_cast<int>(fp));
          const float w = static_cast<float>(fp - p);
          const float* r0 = table.residual[p];
          const float* r1 = table.residual[p + 1];
          for (int j = 0; j < kTaps; ++j) {
            ring_[(n - kHalfWidth + j) % kRing] += delta * (r0[j] + w * (r1[j] - r0[j]));
          }
        }
      }
      t = end;
      if (!boundary) break;
      queue.EndEntry();
      FollowEntry(playhead);
    }
    queue.PassStep();

    ring_[n % kRing] += oscillating_ ? level_ * kAmplitude * g : 0.0f;
    float& due = ring_[(n - kHalfWidth) % kRing];
    out[s] = due;
    due = 0;
    ++position_;
  }
}

}  // namespace SOUNDS::detail
