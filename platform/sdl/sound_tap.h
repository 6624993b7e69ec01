// The sound device's tap: the volume, and a copy of the samples for a capture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// The gain of a volume from 0 to 100: 50 is the level the speaker renders at.
float VolumeGain(int volume);

// Between the speaker and the sound device: the samples as rendered are copied
// for a capture when one runs, then scaled by the gain. Process runs in the
// device's thread and only copies into room reserved beforehand (a full buffer
// drops the rest and counts it); the game thread takes the copies in turn.
class SoundTap {
 public:
  void SetGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
  // The device's thread.
  void Process(float* samples, size_t count);
  // The game thread: a capture holding up to `room` samples between two takes.
  void StartCapture(size_t room);
  void StopCapture();
  bool Capturing() const { return capturing_.load(std::memory_order_acquire); }
  // The samples copied since the last take, and how many were dropped after them.
  void Take(std::vector<float>& samples, uint64_t& dropped);

 private:
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> capturing_{false};
  std::mutex lock_;  // held for a copy or a swap, never longer
  std::vector<float> pending_;
  uint64_t dropped_ = 0;
  size_t room_ = 0;  // the game thread's own copy of the room given
};

}  // namespace platform
