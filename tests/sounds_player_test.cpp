// The player: time consumed exactly, whether advanced by nanoseconds or by
// rendered samples, and the rendered wave checked sample by sample.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "MODULES/modules.h"
#include "tests/sounds_fixture.h"

namespace {

using soundtest::Entry;
constexpr int kRate = 48000;
constexpr double kSamplesPerTick = static_cast<double>(platform::kTimerPeriodsPerTick) * kRate / platform::kTimerHz;

// A sound device on the clock: each clock read renders the next block of samples.
class RenderHost : public platform::Host {
 public:
  std::string NextKey() override { return ""; }
  double TimeOfDay() override {
    Render();
    return 43200.0 + static_cast<double>(out.size()) / rate;
  }
  void Render() {
    const size_t at = out.size();
    out.resize(at + block);
    SOUNDS::Player().RenderSamples(out.data() + at, block, rate);
  }
  // Renders until the queue has played out, then a little more.
  void Finish(size_t tail = 2000) {
    while (!SOUNDS::detail::PlayedOut()) Render();
    for (size_t end = out.size() + tail; out.size() < end;) Render();
  }
  std::vector<float> out;
  size_t block = 48;
  int rate = kRate;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SOUNDS::Reset();
    platform::SetHost(&host);
    SOUNDS::PlayMusic("MB");
    SOUNDS::Player().StartLog();
  }
  void TearDown() override {
    SOUNDS::Reset();
    platform::SetHost(nullptr);
  }
  RenderHost host;
};

// Zero crossings, in samples, interpolated between the two samples around each.
std::vector<double> Crossings(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> c;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i) {
    if ((x[i - 1] > 0 && x[i] <= 0) || (x[i - 1] < 0 && x[i] >= 0)) {
      c.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    }
  }
  return c;
}

// The edges of an ideal square wave playing the entries back to back from time
// 0 with a continuous phase, in samples.
std::vector<double> IdealEdges(const std::vector<platform::ToneEntry>& entries, int rate) {
  std::vector<double> edges;
  double start = 0, phase = 0;  // phase in half periods
  uint64_t ticks = 0;
  for (const platform::ToneEntry& e : entries) {
    ticks += e.ticks;
    const double end = static_cast<double>(ticks) * platform::kTimerPeriodsPerTick * rate / platform::kTimerHz;
    const double halfPerSample = 2.0 * e.frequency / rate;
    for (double next = std::floor(phase) + 1; start + (next - phase) / halfPerSample < end; next += 1) {
      edges.push_back(start + (next - phase) / halfPerSample);
    }
    phase += (end - start) * halfPerSample;
    start = end;
  }
  return edges;
}

double Nearest(const std::vector<double>& sorted, double x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  double best = 1e300;
  if (it != sorted.end()) best = *it - x;
  if (it != sorted.begin() && x - *(it - 1) < std::fabs(best)) best = *(it - 1) - x;
  return best;
}

TEST_F(PlayerTest, SirensSoundEveryToneAtItsLengthAndFrequency) {
  host.block = 461;  // blocks that fit no tick
  SOUNDS::YellowAlertSiren(2);
  SOUNDS::DestructionSiren(2);
  SOUNDS::TwoToneAlarm(2);
  host.Finish();
  const std::vector<platform::ToneEntry> entries = SOUNDS::Player().TakeLog();
  ASSERT_EQ(entries.size(), 770u);
  const std::vector<double> ideal = IdealEdges(entries, kRate);

  // The output lags by a fixed delay: find it from where the sound starts.
  size_t onset = 0;
  while (host.out[onset] == 0) ++onset;
  const std::vector<double> early = Crossings(host.out, onset + 100, onset + 400);
  ASSERT_FALSE(early.empty());
  const double delay = -Nearest(ideal, early[0] - onset) + onset;

  double total = 0;
  for (const platform::ToneEntry& e : entries) total += e.ticks * kSamplesPerTick;
  const std::vector<double> measured =
      Crossings(host.out, static_cast<size_t>(delay + 96), static_cast<size_t>(delay + total));
  // Every crossing is an ideal edge and every ideal edge a crossing, to a tenth of a
  // sample, to the end: no tone is longer, shorter or off pitch, and nothing drifts.
  double worst = 0;
  for (double m : measured) worst = std::max(worst, std::fabs(Nearest(ideal, m - delay)));
  EXPECT_LT(worst, 0.1);
  size_t expected = 0;
  for (double e : ideal) {
    if (e + delay > delay + 97 && e + delay < delay + total - 1) {
      ++expected;
      ASSERT_LT(std::fabs(Nearest(measured, e + delay)), 0.1) << "edge at " << e;
    }
  }
  EXPECT_NEAR(static_cast<double>(measured.size()), static_cast<double>(expected), 2);
}

// Power of x at a frequency, by Goertzel's recurrence.
double PowerAt(const std::vector<float>& x, size_t from, size_t to, double hz, int rate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double w0 = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - from) / (to - from));  // Hann
    const double s = x[i] * w0 + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

TEST_F(PlayerTest, HighTonesDoNotAlias) {
  struct Case {
    int frequency;
    int rate;
  } cases[] = {{7040, 48000}, {4978, 48000}, {7902, 44100}, {11000, 48000}};
  for (const Case& c : cases) {
    SOUNDS::Reset();
    SOUNDS::PlayMusic("MB");
    host.out.clear();
    host.rate = c.rate;
    SOUNDS::PlayTone(static_cast<int16_t>(c.frequency), 10);  // about half a second
    host.Finish(0);
    const size_t from = host.out.size() / 8, to = host.out.size() * 7 / 8;
    const double fundamental = PowerAt(host.out, from, to, c.frequency, c.rate);
    // A naive square folds its odd harmonics back: the 5th at 1/5 of the fundamental.
    for (int h = 3; h <= 31; h += 2) {
      double folded = std::fmod(static_cast<double>(h) * c.frequency, c.rate);
      if (folded > c.rate / 2.0) folded = c.rate - folded;
      if (h * c.frequency < c.rate / 2) continue;  // a true harmonic, not an alias
      if (std::fabs(folded - c.frequency) < 100) continue;
      const double db = 10 * std::log10(PowerAt(host.out, from, to, folded, c.rate) / fundamental);
      EXPECT_LT(db, -70) << c.frequency << " Hz at " << c.rate << ": harmonic " << h << " folds to " << folded;
    }
  }
}

TEST_F(PlayerTest, ToneIsCentredModerateAndStartsAndStopsWithoutAClick) {
  SOUNDS::PlayTone(0, 1);
  SOUNDS::PlayTone(330, 4);
  SOUNDS::PlayTone(32000, 4);  // inaudible: rendered as silence
  host.Finish(4000);
  const size_t start = static_cast<size_t>(33 * kSamplesPerTick);
  const size_t end = static_cast<size_t>((33 + 132) * kSamplesPerTick);
  size_t onset = 0;
  while (onset < host.out.size() && host.out[onset] == 0) ++onset;
  EXPECT_GT(onset, start);
  EXPECT_LT(onset, start + 32);
  float peak = 0;
  double sum = 0;
  for (size_t i = onset; i < onset + (end - start); ++i) {
    peak = std::max(peak, std::fabs(host.out[i]));
    sum += host.out[i];
  }
  EXPECT_GT(peak, 0.15f);
  EXPECT_LT(peak, 0.35f);
  // A whole number of periods of 330 Hz fit 132 ticks within a small part of one.
  EXPECT_LT(std::fabs(sum / (end - start)), 0.01);
  // Onset and release rise and fall over about a millisecond, not at a step.
  for (size_t i = onset; i < onset + 8; ++i) EXPECT_LT(std::fabs(host.out[i]), 0.02f) << i - onset;
  const size_t release = onset + (end - start);
  for (size_t i = release + 40; i < release + 48; ++i) EXPECT_LT(std::fabs(host.out[i]), 0.05f) << i - release;
  for (size_t i = release + 48 + 40; i < host.out.size(); ++i) ASSERT_EQ(host.out[i], 0.0f) << i - release;
}

// A tone that empties the queue: the last steps of its release drain out of the
// output, and the silence after is exact, however long the device goes on.
TEST_F(PlayerTest, TheLastToneRingsOutToExactSilence) {
  SOUNDS::PlayTone(440, 1);
  host.Finish(6000);
  const std::vector<platform::ToneEntry> entries = SOUNDS::Player().TakeLog();
  ASSERT_EQ(entries.size(), 1u);
  size_t onset = 0;
  while (onset < host.out.size() && host.out[onset] == 0) ++onset;
  const size_t release = onset + static_cast<size_t>(entries[0].ticks * kSamplesPerTick);
  EXPECT_NE(host.out[release + 20], 0.0f);  // still fading
  for (size_t i = release + 48 + 40; i < host.out.size(); ++i) ASSERT_EQ(host.out[i], 0.0f) << i - release;
}

TEST_F(PlayerTest, BeepsAndGapsLastTheirTicks) {
  MODULES::AlarmTrill(2);
  MODULES::ShortBeeps(2, 2);
  host.Finish();
  const std::vector<platform::ToneEntry> entries = SOUNDS::Player().TakeLog();
  // Sounding stretches: where the mean level over 1 ms passes half its full value.
  // Onset and release are mirror images, so both are found at the same lag.
  const std::vector<float>& x = host.out;
  const size_t w = 48;
  std::vector<double> level(x.size(), 0);
  double acc = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    acc += std::fabs(x[i]) - (i >= w ? std::fabs(x[i - w]) : 0);
    level[i] = acc / w;
  }
  const double half = 0.45 * 0.25;
  std::vector<double> edges;
  for (size_t i = 1; i < x.size(); ++i) {
    if ((level[i - 1] < half) != (level[i] < half)) edges.push_back(static_cast<double>(i));
  }
  std::vector<double> expected;
  double at = 0;
  for (const platform::ToneEntry& e : entries) {
    const double next = at + e.ticks * kSamplesPerTick;
    if (e.frequency != 32000) {
      expected.push_back(at);
      expected.push_back(next);
    }
    at = next;
  }
  ASSERT_EQ(edges.size(), expected.size());
  const double delay = edges[0] - expected[0];
  for (size_t k = 0; k < edges.size(); ++k) {
    EXPECT_NEAR(edges[k] - delay, expected[k], 6) << "boundary " << k;  // an eighth of a ms
  }
}

TEST_F(PlayerTest, BlockSizeDoesNotChangeTheSound) {
  std::vector<std::vector<float>> renders;
  for (size_t block : {1, 7, 480, 4096}) {
    SOUNDS::Reset();
    SOUNDS::PlayMusic("MB");
    host.out.clear();
    host.block = block;
    SOUNDS::PlayMusic("T150 L16 CDEFGAB>C MS C<BAGFEDC ML L8 C.E-G");
    MODULES::AlarmTrill(2);
    host.Finish(0);
    host.out.resize(60000);
    renders.push_back(host.out);
  }
  for (size_t k = 1; k < renders.size(); ++k) EXPECT_EQ(renders[k], renders[0]) << "render " << k;
}

TEST(PlayerTime, NanosecondsAccumulateExactly) {
  SOUNDS::Reset();
  SOUNDS::PlayMusic("MB");
  for (int i = 0; i < 3; ++i) SOUNDS::PlayTone(1000, 1);  // 3 x 33 ticks: 169.925 ms
  for (int ms = 1; ms <= 169; ++ms) SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_FALSE(SOUNDS::detail::PlayedOut());
  SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());

  // Time that passes while nothing plays is not kept for the next entry.
  for (int ms = 1; ms <= 1000; ++ms) SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
  for (int i = 0; i < 3; ++i) SOUNDS::PlayTone(1000, 1);
  for (int ms = 1; ms <= 169; ++ms) SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_FALSE(SOUNDS::detail::PlayedOut());
  SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());

  // A long stall of the clock neither overflows nor leaves anything behind.
  SOUNDS::PlayTone(1000, 65535);
  SOUNDS::PlayTone(1000, 65535);
  SOUNDS::Player().AdvanceTime(std::chrono::hours(3));
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
  SOUNDS::Reset();
}

TEST(PlayerTime, WaitsEndWithoutAMachine) {
  // No machine, so no time and nobody listening: each wait ends an entry at once.
  SOUNDS::Reset();
  platform::SetHost(nullptr);
  SOUNDS::PlayMusic("MB");
  for (int i = 0; i < 50; ++i) SOUNDS::PlayTone(1000, 1);
  SOUNDS::PlayMusic("MF");
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
  SOUNDS::Reset();
}

TEST(PlayerTime, WaitsOnlyLetTimePassAndGoOnWhenTheDeviceStops) {
  // A machine as the window is: each moment let pass and each clock read is a
  // millisecond; while its device runs, it renders that millisecond's samples,
  // and while the device is stopped the machine gives the speaker the time.
  struct Machine : platform::Host {
    std::string NextKey() override { return ""; }
    double TimeOfDay() override {
      ++clockReads;
      Pass();
      return 43200 + t;
    }
    void LetTimePass() override { Pass(); }
    void Pass() {
      t += 0.001;
      if (t > stop && t < resume) {
        ++stalledSteps;
        SOUNDS::Player().AdvanceTime(std::chrono::milliseconds(1));
      } else {
        float block[48];
        SOUNDS::Player().RenderSamples(block, 48, kRate);
      }
    }
    double stop = 0, resume = 0;
    double t = 0;
    long stalledSteps = 0;
    long clockReads = 0;
  };
  const double entry = 33 * platform::kSecondsPerTick;  // seconds of one tone of a clock tick
  const struct {
    double stop, resume;
  } cases[] = {{0.3, 1e9}, {0.0, 1e9}, {0.3, 2.5}};  // for good, from the start, back in the last wait
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stops at " << c.stop << " s, resumes at " << c.resume << " s");
    Machine machine;
    machine.stop = c.stop;
    machine.resume = c.resume;
    SOUNDS::Reset();
    platform::SetHost(&machine);
    SOUNDS::PlayMusic("MB");
    // The last of 60 tones finds room once 21 have played.
    for (int i = 0; i < 60; ++i) SOUNDS::PlayTone(440, 1);
    EXPECT_NEAR(machine.t, 21 * entry, 0.002);
    // A second of the game's own, outside any wait, still counts.
    for (int i = 0; i < 1000; ++i) platform::TimeOfDay();
    SOUNDS::PlayMusic("MF");
    EXPECT_NEAR(machine.t, 60 * entry, 0.002);
    EXPECT_GT(machine.stalledSteps, 500);
    // The waits never read the clock.
    EXPECT_EQ(machine.clockReads, 1000);
  }
  platform::SetHost(nullptr);
  SOUNDS::Reset();
}

TEST(PlayerThreads, AnAudioThreadPlaysWhatTheGameQueues) {
  // The game thread queues while an audio thread renders; every entry plays, in
  // the time its ticks add up to.
  struct WallClock : platform::Host {
    std::string NextKey() override { return ""; }
    double TimeOfDay() override {
      std::this_thread::yield();
      return 43200;
    }
  } clock;
  SOUNDS::Reset();
  platform::SetHost(&clock);
  SOUNDS::PlayMusic("MB");
  std::atomic<bool> stop{false};
  std::atomic<long> rendered{0};
  std::thread audio([&] {
    std::vector<float> block(64);
    while (!stop) {
      SOUNDS::Player().RenderSamples(block.data(), block.size(), kRate);
      rendered += static_cast<long>(block.size());
    }
  });
  uint64_t ticks = 0;
  for (int i = 0; i < 400; ++i) {
    SOUNDS::PlayTone(static_cast<int16_t>(i % 2 ? 0 : 500 + i), 0.05f + i % 3 * 0.05f);
    ticks += std::vector<uint32_t>{1, 3, 4}[i % 3];
  }
  SOUNDS::PlayMusic("MF");
  const long samples = rendered;
  stop = true;
  audio.join();
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
  // The audio thread may run dry while the game is descheduled, so only the
  // lower bound is firm.
  EXPECT_GE(samples, static_cast<long>(ticks * kSamplesPerTick) - 64);
  platform::SetHost(nullptr);
  SOUNDS::Reset();
}

}  // namespace
