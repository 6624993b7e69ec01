// The tone queue and the speaker port around it.
//
// The game appends entries and waits for room or for the queue to play out; a
// wait only asks the machine to let time pass. The machine gives the speaker
// that time, or its sound device takes samples from the renderer: either moves
// the playhead, by nanoseconds or by samples, at the exact times of the entries.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "SOUNDS/internal.h"
#include "SOUNDS/renderer.h"
#include "SOUNDS/sounds.h"
#include "SOUNDS/tone_queue.h"
#include "platform/machine.h"
#include "platform/stop_signals.h"

namespace SOUNDS {
namespace detail {

void ToneQueue::UseScale(int64_t scale) {
  if (playhead_.scale == scale) return;
  if (playhead_.active && playhead_.scale != 0) {
    playhead_.remaining = std::llround(static_cast<long double>(playhead_.remaining) * scale / playhead_.scale);
  }
  playhead_.scale = scale;
}

void ToneQueue::Advance(int64_t nanoseconds) {
  UseScale(kNanoScale);
  while (nanoseconds > 0) {
    // A long time given in one go (a recording's) is no reason to hold up an
    // end that was asked for: the program ends at its next call of the machine.
    if (platform::StopSignal() != 0) return;
    const int64_t chunk = std::min<int64_t>(nanoseconds, kNanoScale);
    nanoseconds -= chunk;
    int64_t parts = chunk * kPartsPerStep;
    if (!playhead_.active) TakeNext();
    while (playhead_.active && parts >= playhead_.remaining) {
      parts -= playhead_.remaining;
      playhead_.remaining = 0;
      EndEntry();
    }
    if (playhead_.active) playhead_.remaining -= parts;
  }
}

void ToneQueue::EndEntryNow() {
  if (!playhead_.active && !TakeNext()) return;
  playhead_.remaining = 0;
  EndEntry();
}

void ToneQueue::Stop() {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  tail_.store(head, std::memory_order_relaxed);
  finished_.store(head, std::memory_order_relaxed);
  playhead_.active = false;
  playhead_.remaining = 0;
}

void ToneQueue::Clear() {
  head_.store(0, std::memory_order_relaxed);
  tail_.store(0, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  playhead_ = Playhead{};
}

}  // namespace detail

namespace {

using detail::ToneQueue;

class TonePlayer final : public platform::SpeakerPort {
 public:
  // Called on the game thread. Time that ends no entry changes nothing the game
  // can see, so it is owed and paid in one go once it reaches the end of the
  // current entry, or an entry is added: a clock read then costs no lock.
  void AdvanceTime(std::chrono::nanoseconds elapsed) override {
    const int64_t slack = slack_.load(std::memory_order_relaxed);
    if (slack == kIdle) return;  // nothing queued: time passes without a trace
    owed_ += elapsed.count();
    if (owed_ >= slack) Drive(0);
  }

  // A call for no samples only readies the renderer: a sound device makes it at
  // its start, so that its first callback does not build the renderer's table.
  void RenderSamples(float* out, size_t count, int sampleRate) override {
    if (count == 0) {
      detail::Renderer::Prepare();
      return;
    }
    if (sampleRate <= 0 || busy_.test_and_set(std::memory_order_acquire)) {
      std::fill(out, out + count, 0.0f);
      return;
    }
    renderer_.Render(queue_, out, count, sampleRate);
    slack_.store(0, std::memory_order_relaxed);  // the game side works it out again
    busy_.clear(std::memory_order_release);
  }

  // Game side, without a sound device: slack_ is at most the time to the end of
  // the current entry.
  std::chrono::nanoseconds Quiet() const override {
    const int64_t slack = slack_.load(std::memory_order_relaxed);
    return std::chrono::nanoseconds(slack == kIdle ? 0 : std::max<int64_t>(0, slack - owed_));
  }

  // Room in the queue and its playing out change only when an entry ends.
  uint64_t Changes() const override { return queue_.Finished(); }

  bool Sounding() const override { return !queue_.PlayedOut(); }

  void StartLog() override {
    std::lock_guard lock(logMutex_);
    logging_ = true;
  }

  std::vector<platform::ToneEntry> TakeLog() override {
    std::lock_guard lock(logMutex_);
    std::vector<platform::ToneEntry> taken;
    taken.swap(log_);
    return taken;
  }

  // Game side.

  void Enqueue(const platform::ToneEntry& entry) {
    while (!queue_.HasRoom()) LetTimePass();
    queue_.Append(entry);
    slack_.store(0, std::memory_order_relaxed);  // an idle player starts it on the next step
    std::lock_guard lock(logMutex_);
    if (logging_) log_.push_back(entry);
  }

  void WaitPlayedOut() {
    while (!queue_.PlayedOut()) LetTimePass();
  }

  void Silence() {
    Hold();
    queue_.Stop();
    LetGo();
  }

  void Reset() {
    Hold();
    queue_.Clear();
    renderer_ = detail::Renderer{};
    LetGo();
    // Whether entries are logged is the frontend's choice and outlives a reset.
    std::lock_guard lock(logMutex_);
    log_.clear();
  }

  int Queued() const { return queue_.Queued(); }
  bool PlayedOut() const { return queue_.PlayedOut(); }

 private:
  static constexpr int64_t kIdle = INT64_MAX;

  // One step of a wait: the machine lets time pass and gives it to the speaker,
  // unless its sound device takes the samples. Time still owed when a device
  // took over again is paid here, since no more time may come by the clock.
  // Without a machine no time passes and nobody listens: the entry under the
  // playhead ends at once.
  void LetTimePass() {
    if (platform::LetTimePass()) {
      if (owed_ > 0 && slack_.load(std::memory_order_relaxed) == 0) Drive(0);
      return;
    }
    if (busy_.test_and_set(std::memory_order_acquire)) return;
    queue_.Advance(owed_);
    queue_.EndEntryNow();
    Release();
  }

  void Hold() {
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }

  // Game thread: moves the playhead by the owed time and `nanoseconds` more.
  void Drive(int64_t nanoseconds) {
    if (busy_.test_and_set(std::memory_order_acquire)) return;
    queue_.Advance(owed_ + nanoseconds);
    Release();
  }

  // The playhead stopped: nothing owed, and the next step looks again.
  void LetGo() {
    owed_ = 0;
    slack_.store(0, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
  }

  // The playhead moved: nothing owed, and the time it may move next without a lock.
  void Release() {
    owed_ = 0;
    // Time that may pass before the current entry ends; idle, none matters.
    const ToneQueue::Playhead& playhead = queue_.playhead();
    slack_.store(playhead.active ? playhead.remaining / ToneQueue::kPartsPerStep : kIdle, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
  }

  ToneQueue queue_;
  detail::Renderer renderer_;
  std::atomic_flag busy_;          // held while the playhead moves
  int64_t owed_ = 0;               // game thread: time not yet given to the playhead
  std::atomic<int64_t> slack_{0};  // owed time that cannot end the current entry

  std::mutex logMutex_;
  bool logging_ = false;
  std::vector<platform::ToneEntry> log_;
};

TonePlayer& ThePlayer() {
  static TonePlayer player;
  return player;
}

}  // namespace

platform::SpeakerPort& Player() { return ThePlayer(); }

namespace detail {

void Enqueue(const platform::ToneEntry& entry) { ThePlayer().Enqueue(entry); }
void WaitPlayedOut() { ThePlayer().WaitPlayedOut(); }
void Silence() { ThePlayer().Silence(); }
void ResetPlayer() { ThePlayer().Reset(); }
int QueuedEntries() { return ThePlayer().Queued(); }
bool PlayedOut() { return ThePlayer().PlayedOut(); }

}  // namespace detail
}  // namespace SOUNDS
