// How much faster than real time the tone player renders: the "realtime" counter
// is seconds of sound rendered per second of CPU time, at 48000 samples a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "SOUNDS/internal.h"
#include "SOUNDS/sounds.h"
#include "platform/machine.h"

namespace {

constexpr int kRate = 48000;
constexpr size_t kBlock = 512;

// An audio device that drives the speaker: every moment a wait lets pass renders one block.
class RenderHost : public platform::Host {
 public:
  std::string NextKey() override { return ""; }
  double TimeOfDay() override { return 43200; }
  void LetTimePass() override { Render(); }
  void Render() {
    SOUNDS::Player().RenderSamples(block.data(), block.size(), kRate);
    samples += block.size();
  }
  std::vector<float> block = std::vector<float>(kBlock);
  size_t samples = 0;
};

void Report(benchmark::State& state, size_t samples) {
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(samples));
}

// The game's busiest sounds, back to back: hundreds of one- to three-tick tones.
void BM_RenderSirens(benchmark::State& state) {
  RenderHost host;
  platform::SetHost(&host);
  for (auto _ : state) {
    float chirpStep = 10;
    SOUNDS::Reset();
    SOUNDS::PlayMusic("MB");
    SOUNDS::YellowAlertSiren(2);
    SOUNDS::DestructionSiren(2);
    SOUNDS::DamageChirp(2, chirpStep);
    while (!SOUNDS::detail::PlayedOut()) host.Render();
  }
  Report(state, host.samples);
  platform::SetHost(nullptr);
  SOUNDS::Reset();
}
BENCHMARK(BM_RenderSirens)->Unit(benchmark::kMillisecond);

// One long tone, by frequency: the cost grows with the edges per second.
void BM_RenderTone(benchmark::State& state) {
  RenderHost host;
  platform::SetHost(&host);
  SOUNDS::Reset();
  SOUNDS::PlayMusic("MB");
  for (auto _ : state) {
    if (SOUNDS::detail::QueuedEntries() == 0) SOUNDS::PlayTone(static_cast<int16_t>(state.range(0)), 2000);
    for (int i = 0; i < 94; ++i) host.Render();  // about one second
  }
  Report(state, host.samples);
  platform::SetHost(nullptr);
  SOUNDS::Reset();
}
BENCHMARK(BM_RenderTone)->Arg(440)->Arg(2200)->Arg(7902)->Arg(19000)->Unit(benchmark::kMillisecond);

// Silence: the queue dry, the device still asking for samples.
void BM_RenderIdle(benchmark::State& state) {
  RenderHost host;
  SOUNDS::Reset();
  for (auto _ : state) host.Render();
  Report(state, host.samples);
}
BENCHMARK(BM_RenderIdle);

}  // namespace
