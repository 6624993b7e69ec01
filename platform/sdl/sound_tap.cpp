#include "platform/sdl/sound_tap.h"

#include <algorithm>

namespace platform {

float VolumeGain(int volume) { return static_cast<float>(std::clamp(volume, 0, 100)) / 50.0f; }

void SoundTap::Process(float* samples, size_t count) {
  if (capturing_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t room = pending_.capacity() - pending_.size();
    const size_t kept = std::min(count, room);
    pending_.insert(pending_.end(), samples, samples + kept);
    dropped_ += count - kept;
  }
  // At the gain of 1 the samples are left exactly as rendered.
  const float gain = gain_.load(std::memory_order_relaxed);
  if (gain != 1.0f) {
    for (size_t i = 0; i < count; ++i) samples[i] *= gain;
  }
}

void SoundTap::StartCapture(size_t room) {
  room_ = room;
  std::vector<float> fresh;
  fresh.reserve(room);
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.swap(fresh);
    dropped_ = 0;
  }
  capturing_.store(true, std::memory_order_release);
}

void SoundTap::StopCapture() { capturing_.store(false, std::memory_order_release); }

void SoundTap::Take(std::vector<float>& samples, uint64_t& dropped) {
  // The emptied vector given in keeps its room, so the device's thread never allocates.
  samples.clear();
  if (samples.capacity() < room_) samples.reserve(room_);
  std::lock_guard<std::mutex> hold(lock_);
  pending_.swap(samples);
  dropped = dropped_;
  dropped_ = 0;
}

}  // namespace platform
