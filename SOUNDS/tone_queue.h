// The tone queue: a single-producer single-consumer ring that the game appends
// entries to, and the playhead that takes them off and moves through them.
//
// Time is kept as an exact integer count of period parts: 1 / scale of a period
// of the 1,193,180 Hz timer, where scale is the sample rate when rendering and
// 10^9 when time is given in nanoseconds. A sample or a nanosecond is then
// kTimerHz parts and a tick kTimerPeriodsPerTick * scale parts, so entry
// boundaries fall at their exact sub-sample times and nothing drifts however
// many entries play.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "SOUNDS/internal.h"
#include "platform/machine.h"

namespace SOUNDS::detail {

class ToneQueue {
 public:
  // Period parts in one step of the scale: a sample, or a nanosecond.
  static constexpr int64_t kPartsPerStep = platform::kTimerHz;
  static constexpr int64_t kNanoScale = 1000000000;

  // The entry under the playhead and the time to its end.
  struct Playhead {
    bool active = false;  // an entry is sounding (or resting)
    bool tone = false;
    int frequency = 0;
    int64_t remaining = 0;  // period parts to the end of the entry
    int64_t scale = 0;      // period parts in one period of the timer
  };

  // Game side.
  int Queued() const {
    return static_cast<int>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
  }
  bool HasRoom() const {
    return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) < kQueueCapacity;
  }
  uint64_t Finished() const { return finished_.load(std::memory_order_acquire); }
  bool PlayedOut() const { return finished_.load(std::memory_order_acquire) == head_.load(std::memory_order_relaxed); }
  // Appends one entry; the caller has waited for room.
  void Append(const platform::ToneEntry& entry) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    slots_[head % kSlots] = entry;
    head_.store(head + 1, std::memory_order_release);
  }

  // Player side, one thread at a time.
  const Playhead& playhead() const { return playhead_; }
  // Measures the time left in the entry by a new scale.
  void UseScale(int64_t scale);
  // Starts the next entry at the current end of the previous one; false when
  // the queue is empty.
  bool TakeNext() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) {
      playhead_.active = false;
      playhead_.remaining = 0;
      return false;
    }
    const platform::ToneEntry entry = slots_[tail % kSlots];
    tail_.store(tail + 1, std::memory_order_release);
    playhead_.active = true;
    playhead_.tone = entry.tone;
    playhead_.frequency = entry.frequency;
    playhead_.remaining += static_cast<int64_t>(entry.ticks) * platform::kTimerPeriodsPerTick * playhead_.scale;
    return true;
  }
  // The entry has sounded to its end; the next one starts.
  void EndEntry() {
    finished_.fetch_add(1, std::memory_order_release);
    TakeNext();
  }
  // One step of the scale passes inside the current entry.
  void PassStep() {
    if (playhead_.active) playhead_.remaining -= kPartsPerStep;
  }
  // Moves the playhead by this much time, ending every entry it reaches the end of.
  void Advance(int64_t nanoseconds);
  // Ends the entry under the playhead at once, starting it first if need be.
  void EndEntryNow();

  // Empties the queue; the playhead stops.
  void Stop();
  // Empty, with nothing ever queued.
  void Clear();

 private:
  static constexpr int kSlots = 64;  // ring size, larger than the queue's capacity

  std::array<platform::ToneEntry, kSlots> slots_{};
  std::atomic<uint64_t> head_{0};      // entries appended
  std::atomic<uint64_t> tail_{0};      // entries taken by the playhead
  std::atomic<uint64_t> finished_{0};  // entries sounded to their end
  Playhead playhead_;
};

}  // namespace SOUNDS::detail
