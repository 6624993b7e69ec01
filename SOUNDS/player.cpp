// The tone queue and its player.
//
// The game appends entries to a single-producer single-consumer ring; the player
// takes them off in player ticks of 2048 timer periods. Time is kept as an exact
// integer: a position inside the current entry counts units of
// 1 / (1,193,180 * scale) s, where scale is the sample rate when rendering and
// 10^9 when advanced by nanoseconds. A sample is then 1,193,180 units and a tick
// 2048 * scale units, so entry boundaries fall at their exact sub-sample times and
// nothing drifts however many entries play.
//
// Rendering: a square wave of +-kAmplitude whose edges are band-limited steps
// (a Blackman-windowed sinc, integrated, applied at the edge's exact fractional
// time), so high tones do not alias. The output lags by kHalfWidth samples so each
// step can reach both sides of its edge. A short gain ramp starts and ends a
// sounding stretch, so no click is heard; a frequency change keeps the phase.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "SOUNDS/internal.h"
#include "SOUNDS/sounds.h"
#include "platform/host.h"

namespace SOUNDS {
namespace {

constexpr int64_t kTimerUnitsPerStep = 1193180;  // units in one sample or one nanosecond
constexpr int64_t kNanoScale = 1000000000;
constexpr int kSlots = 64;  // ring size, larger than the queue's capacity

constexpr int kHalfWidth = 16;
constexpr int kTaps = 2 * kHalfWidth;
constexpr int kPhases = 64;
constexpr int kRing = 64;             // output ring, at least kTaps + 1
constexpr float kAmplitude = 0.25f;   // peak level, about -12 dBFS
constexpr double kCutoff = 0.44;      // of the sample rate
constexpr double kMaxToneHz = 20000;  // above this a tone is inaudible and rendered silent
constexpr double kRampSeconds = 0.001;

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

class TonePlayer final : public platform::SpeakerPort {
 public:
  TonePlayer() { Steps(); }

  // Called on the game thread. Time that ends no entry changes nothing the game
  // can see, so it is owed and paid in one go once it reaches the end of the
  // current entry, or an entry is added: a clock read then costs no lock.
  void AdvanceTime(std::chrono::nanoseconds elapsed) override {
    CountExternalCall();
    const int64_t slack = slack_.load(std::memory_order_relaxed);
    if (slack == kIdle) return;  // nothing queued: time passes without a trace
    owed_ += elapsed.count();
    if (owed_ >= slack) Drive(0);
  }

  void RenderSamples(float* out, size_t count, int sampleRate) override {
    CountExternalCall();
    if (sampleRate <= 0 || busy_.test_and_set(std::memory_order_acquire)) {
      std::fill(out, out + count, 0.0f);
      return;
    }
    Render(out, count, sampleRate);
    slack_.store(0, std::memory_order_relaxed);  // the game side works it out again
    busy_.clear(std::memory_order_release);
  }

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

  // Only whether the count moved matters (a wait looks for it), so a plain
  // store is enough and cheaper than a read-modify-write on every clock read.
  void CountExternalCall() {
    externalCalls_.store(externalCalls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  void Enqueue(const platform::ToneEntry& entry) {
    Waiter waiter(*this);
    const uint64_t head = head_.load(std::memory_order_relaxed);
    while (head - tail_.load(std::memory_order_acquire) >= detail::kQueueCapacity) waiter.Step();
    slots_[head % kSlots] = entry;
    head_.store(head + 1, std::memory_order_release);
    slack_.store(0, std::memory_order_relaxed);  // an idle player starts it on the next step
    std::lock_guard lock(logMutex_);
    if (logging_) log_.push_back(entry);
  }

  void WaitPlayedOut() {
    Waiter waiter(*this);
    while (!PlayedOut()) waiter.Step();
  }

  void Silence() {
    Hold();
    const uint64_t head = head_.load(std::memory_order_relaxed);
    tail_.store(head, std::memory_order_relaxed);
    finished_.store(head, std::memory_order_relaxed);
    c_.active = false;
    c_.remaining = 0;
    owed_ = 0;
    slack_.store(0, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
  }

  void Reset() {
    Hold();
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    c_ = Consumer{};
    watch_ = Watch{};
    owed_ = 0;
    slack_.store(0, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
    // Whether entries are logged is the frontend's choice and outlives a reset.
    std::lock_guard lock(logMutex_);
    log_.clear();
  }

  int Queued() const {
    return static_cast<int>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire));
  }

  bool PlayedOut() const {
    return finished_.load(std::memory_order_acquire) == head_.load(std::memory_order_relaxed);
  }

 private:
  // One wait of the game for the player. Time passes on clock reads; a frontend
  // drives the player from them, or a sound device does from its own thread.
  class Waiter {
   public:
    explicit Waiter(TonePlayer& player) : player_(player) {}
    void Step() {
      if (platform::CurrentHost() == nullptr) {
        player_.Drive(std::chrono::nanoseconds(std::chrono::milliseconds(1)).count());
        return;
      }
      player_.watch_.Look(player_, platform::TimeOfDay());
    }

   private:
    TonePlayer& player_;
  };

  // Game thread: whether anything drives the player, as the waits see it. Once
  // the clock has been watched for kStallSeconds with no call reaching the player
  // (a sound device that has stopped), the waits move the player themselves by
  // the clock from the last call seen, and keep doing so across waits until a
  // call comes again, so no time is lost. Only time watched in a wait counts
  // towards the stall: after the process itself was stopped, a device gets the
  // chance to resume first.
  struct Watch {
    static constexpr double kStallSeconds = 0.25;
    static constexpr double kLongestLook = 0.1;  // a longer gap between reads is not watched

    void Look(TonePlayer& player, double now) {
      const uint64_t count = player.externalCalls_.load(std::memory_order_relaxed);
      if (!started || count != calls || now < last) {
        *this = Watch{};
        started = true;
        calls = count;
        since = last = now;
        return;
      }
      if (stalled) {
        player.Drive(Nanoseconds(now - last));
      } else {
        if (now - last <= kLongestLook) watched += now - last;
        if (watched >= kStallSeconds) {
          stalled = true;
          player.Drive(Nanoseconds(now - since));
        }
      }
      last = now;
    }

    static int64_t Nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

    bool started = false;
    bool stalled = false;  // waits move the player by the clock
    uint64_t calls = 0;    // the count of calls last seen
    double since = 0;      // the read that first saw that count
    double last = 0;       // the latest read
    double watched = 0;    // seconds of reads since, without a gap
  };

  struct Consumer {
    bool active = false;  // an entry is sounding (or resting)
    bool tone = false;
    int frequency = 0;
    int64_t remaining = 0;  // units to the end of the current entry
    int64_t scale = 0;      // units per second / 1,193,180
    // Renderer.
    int rate = 0;
    double rampStep = 0;
    bool oscillating = false;
    double oscHz = 0;
    double phase = 0;  // of a period; +1 in [0, 0.5), -1 in [0.5, 1)
    float level = 1;
    double gain = 0;
    std::array<float, kRing> ring{};
    uint64_t position = 0;
  };

  void Hold() {
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }

  // Game thread: moves the player by the owed time and `nanoseconds` more.
  void Drive(int64_t nanoseconds) {
    if (busy_.test_and_set(std::memory_order_acquire)) return;
    Advance(owed_ + nanoseconds);
    owed_ = 0;
    // Time that may pass before the current entry ends; idle, none matters.
    slack_.store(c_.active ? c_.remaining / kTimerUnitsPerStep : kIdle, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
  }

  void UseScale(int64_t scale) {
    if (c_.scale == scale) return;
    if (c_.active && c_.scale != 0) {
      c_.remaining = std::llround(static_cast<long double>(c_.remaining) * scale / c_.scale);
    }
    c_.scale = scale;
  }

  // Starts the next entry at the current end of the previous one.
  bool TakeNext() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) {
      c_.active = false;
      c_.remaining = 0;
      return false;
    }
    const platform::ToneEntry entry = slots_[tail % kSlots];
    tail_.store(tail + 1, std::memory_order_release);
    c_.active = true;
    c_.tone = entry.tone;
    c_.frequency = entry.frequency;
    c_.remaining += static_cast<int64_t>(entry.ticks) * platform::kTimerPeriodsPerTick * c_.scale;
    return true;
  }

  void EndEntry() {
    finished_.fetch_add(1, std::memory_order_release);
    TakeNext();
  }

  void Advance(int64_t nanoseconds) {
    UseScale(kNanoScale);
    while (nanoseconds > 0) {
      const int64_t chunk = std::min<int64_t>(nanoseconds, kNanoScale);
      nanoseconds -= chunk;
      int64_t units = chunk * kTimerUnitsPerStep;
      if (!c_.active) TakeNext();
      while (c_.active && units >= c_.remaining) {
        units -= c_.remaining;
        c_.remaining = 0;
        EndEntry();
      }
      if (c_.active) c_.remaining -= units;
    }
  }

  bool Audible() const {
    return c_.active && c_.tone && c_.frequency > 0 && c_.frequency <= kMaxToneHz &&
           c_.frequency < kCutoff * c_.rate;
  }

  // A new entry has started: an audible tone sets the oscillator's frequency,
  // starting it at phase 0 if it was stopped; anything else lets it ring out.
  void FollowEntry() {
    if (!Audible()) return;
    if (!c_.oscillating) {
      c_.oscillating = true;
      c_.phase = 0;
      c_.level = 1;
    }
    c_.oscHz = c_.frequency;
  }

  void Render(float* out, size_t count, int rate) {
    UseScale(rate);
    if (c_.rate != rate) {
      c_.rate = rate;
      c_.rampStep = 1.0 / std::max(1.0, kRampSeconds * rate);
    }
    const StepTable& table = Steps();
    const double unitsPerSample = static_cast<double>(kTimerUnitsPerStep);
    for (size_t s = 0; s < count; ++s) {
      if (!c_.active && TakeNext()) FollowEntry();
      const double target = Audible() ? 1.0 : 0.0;
      if (c_.gain < target) {
        c_.gain = std::min(target, c_.gain + c_.rampStep);
      } else if (c_.gain > target) {
        c_.gain = std::max(target, c_.gain - c_.rampStep);
      }
      if (c_.gain == 0 && target == 0) c_.oscillating = false;
      const float g = static_cast<float>(c_.gain * c_.gain * (3 - 2 * c_.gain));
      const uint64_t n = c_.position;

      // Walk the interval from the previous sample to this one: entry boundaries
      // at their exact times, oscillator edges in between.
      double t = 0;
      for (;;) {
        double end = 1;
        bool boundary = false;
        if (c_.active && c_.remaining <= kTimerUnitsPerStep) {
          end = static_cast<double>(c_.remaining) / unitsPerSample;
          boundary = true;
        }
        if (c_.oscillating) {
          const double increment = c_.oscHz / rate;
          for (;;) {
            const double edgePhase = c_.phase < 0.5 ? 0.5 : 1.0;
            const double toEdge = std::max(0.0, (edgePhase - c_.phase) / increment);
            if (t + toEdge > end) {
              c_.phase += increment * (end - t);
              break;
            }
            t += toEdge;
            c_.phase = edgePhase == 1.0 ? 0.0 : 0.5;
            const float delta = -2 * c_.level * kAmplitude * g;
            c_.level = -c_.level;
            // Edge at n - 1 + t; the step reaches samples n - kHalfWidth ...
            const double fp = (1 - t) * kPhases;
            const int p = std::min(kPhases - 1, static_cast<int>(fp));
            const float w = static_cast<float>(fp - p);
            const float* r0 = table.residual[p];
            const float* r1 = table.residual[p + 1];
            for (int j = 0; j < kTaps; ++j) {
              c_.ring[(n - kHalfWidth + j) % kRing] += delta * (r0[j] + w * (r1[j] - r0[j]));
            }
          }
        }
        t = end;
        if (!boundary) break;
        EndEntry();
        FollowEntry();
      }
      if (c_.active) c_.remaining -= kTimerUnitsPerStep;

      c_.ring[n % kRing] += c_.oscillating ? c_.level * kAmplitude * g : 0.0f;
      float& due = c_.ring[(n - kHalfWidth) % kRing];
      out[s] = due;
      due = 0;
      ++c_.position;
    }
  }

  std::array<platform::ToneEntry, kSlots> slots_{};
  std::atomic<uint64_t> head_{0};      // entries appended
  std::atomic<uint64_t> tail_{0};      // entries taken by the player
  std::atomic<uint64_t> finished_{0};  // entries sounded to their end
  std::atomic_flag busy_;              // held while the player runs
  std::atomic<uint64_t> externalCalls_{0};
  Watch watch_;
  Consumer c_;
  static constexpr int64_t kIdle = INT64_MAX;
  int64_t owed_ = 0;                   // game thread: time not yet given to the player
  std::atomic<int64_t> slack_{0};      // owed time that cannot end the current entry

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

uint32_t UnitsToTicks(long units) {
  if (units <= 0) return 0;
  return static_cast<uint32_t>(std::min<long>(units + units / 2, 65535));
}

}  // namespace detail
}  // namespace SOUNDS
