// The speaker port. The tone player implements it; a frontend drives it with
// whichever clock it has: audio samples, the wall clock, or virtual time. The
// program's waits on the speaker only ask the machine to let time pass
// (platform::LetTimePass); the frontend alone decides what moves the speaker.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The machine's timer, which paces the speaker: 1,193,180 periods a second. One
// player tick is 2048 of its periods.
constexpr int64_t kTimerHz = 1193180;
constexpr int kTimerPeriodsPerTick = 2048;
constexpr double kSecondsPerTick = static_cast<double>(kTimerPeriodsPerTick) / kTimerHz;

struct ToneEntry {
  bool tone = false;   // false: a silence
  int frequency = 0;   // hertz, tones only
  uint32_t ticks = 0;  // player ticks
};

class SpeakerPort {
 public:
  virtual ~SpeakerPort() = default;
  // Without a sound device, or while it takes no samples: let this much time
  // pass, silently consuming the queue.
  virtual void AdvanceTime(std::chrono::nanoseconds elapsed) = 0;
  // With a sound device: fill count mono samples at sampleRate; consumes the queue
  // by the samples rendered. Called from the audio thread; never blocks.
  virtual void RenderSamples(float* out, size_t count, int sampleRate) = 0;
  // Every entry queued from now on is also kept in a log.
  virtual void StartLog() = 0;
  virtual std::vector<ToneEntry> TakeLog() = 0;
};

void ConnectSpeaker(SpeakerPort* port);
SpeakerPort* Speaker();

}  // namespace platform
