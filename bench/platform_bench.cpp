// The machine's own costs: a headless run of a small program (what every game
// test pays on top of the game), a poll of the virtual clock, parsing a long key
// script, and scaling a whole picture into a window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/pc/keyscript.h"
#include "platform/sdl/scaler.h"
#include "runtime/error.h"

namespace {

// Echoes ten keys, then waits on the keyboard until the keys run out.
void SmallProgram() {
  console::Reset();
  SOUNDS::Reset();
  console::PrintText({std::string("READY")}, true);
  for (;;) {
    const std::string key = platform::NextKey();
    if (!key.empty()) console::PrintText({key}, false);
  }
}

void BM_RunHeadlessSmallProgram(benchmark::State& state) {
  const auto steps = platform::ParseKeyScript("abcdefghij{wait 0.1}");
  for (auto _ : state) {
    auto result = platform::RunHeadless(43200, steps, SmallProgram, &SOUNDS::Player(), nullptr);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RunHeadlessSmallProgram)->Unit(benchmark::kMicrosecond);

void BM_HeadlessClockRead(benchmark::State& state) {
  platform::HeadlessHost host(0, {});
  platform::ConnectSpeaker(&SOUNDS::Player());
  for (auto _ : state) benchmark::DoNotOptimize(host.TimeOfDay());
  platform::ConnectSpeaker(nullptr);
}
BENCHMARK(BM_HeadlessClockRead);

void BM_ParseKeyScript(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 100; ++i) script += "8*{enter}y{wait 0.5}é{up}{f12}";
  for (auto _ : state) {
    auto steps = platform::ParseKeyScript(script);
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ParseKeyScript);

void BM_ScaleWholePicture(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  std::vector<uint32_t> picture(static_cast<size_t>(platform::kPixelWidth) * platform::kPixelHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i * 2654435761u) & 0xFFFFFF;
  platform::PictureScaler scaler(platform::kPixelWidth, platform::kPixelHeight);
  scaler.Configure(width, height, false);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (auto _ : state) {
    scaler.Scale(picture.data(), {0, 0, width, height}, out.data(), width);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScaleWholePicture)->Arg(1280)->Arg(1440)->Arg(2880)->Unit(benchmark::kMillisecond);

}  // namespace
