// The machine's own costs: a headless run of a small program (what every game
// test pays on top of the game), a poll of the virtual clock, parsing a long key
// script, scaling a whole picture into a window, and the CPU's part of a
// window's present: finding what changed, rendering and scaling it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/pc/display.h"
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

// A window's present as the software path does it, up to the hand-over to the
// display: what changed, rendered, and scaled into a window-sized surface.
struct Presenter {
  Presenter(int w, int h) : width(w), height(h) {
    picture = {(w - h * 4 / 3) / 2, 0, h * 4 / 3, h};
    scaler.Configure(picture.w, picture.h, false);
    surface.assign(static_cast<size_t>(width) * height, 0);
  }
  void Present(bool cursorOn) {
    for (const platform::PixelRect& band : changes.Look(cursorOn)) {
      platform::RenderArea(page, band, cursorOn);
      const platform::PixelRect reach = scaler.Reach(band.x, band.y, band.x + band.w, band.y + band.h);
      scaler.Scale(page.data(), reach, surface.data() + picture.x, width);
    }
  }
  int width, height;
  platform::PixelRect picture;
  platform::PictureScaler scaler{platform::kPixelWidth, platform::kPixelHeight};
  platform::PageChanges changes;
  std::vector<uint32_t> page, surface;
};

void FilledScreen() {
  console::Reset();
  for (int row = 0; row < 24; ++row) console::PrintText({std::string(79, static_cast<char>('A' + row))}, true);
}

void BM_PresentBlink(benchmark::State& state) {
  FilledScreen();
  Presenter p(1280, 960);
  p.Present(true);
  bool on = false;
  for (auto _ : state) {
    p.Present(on);
    on = !on;
  }
}
BENCHMARK(BM_PresentBlink)->Unit(benchmark::kMicrosecond);

// The same blink found by rendering the whole page and comparing it with the last.
void BM_PresentBlinkByWholeCompare(benchmark::State& state) {
  FilledScreen();
  std::vector<uint32_t> page, shown;
  platform::RenderVisible(shown, true);
  platform::PictureScaler scaler(platform::kPixelWidth, platform::kPixelHeight);
  scaler.Configure(1280, 960, false);
  std::vector<uint32_t> surface(static_cast<size_t>(1280) * 960);
  bool on = false;
  for (auto _ : state) {
    platform::RenderVisible(page, on);
    const platform::PixelRect changed = platform::ChangedRect(page, shown);
    shown = page;
    const platform::PixelRect reach = scaler.Reach(changed.x, changed.y, changed.x + changed.w, changed.y + changed.h);
    scaler.Scale(page.data(), reach, surface.data(), 1280);
    on = !on;
  }
}
BENCHMARK(BM_PresentBlinkByWholeCompare)->Unit(benchmark::kMicrosecond);

void BM_PresentOneRow(benchmark::State& state) {
  FilledScreen();
  Presenter p(1280, 960);
  p.Present(true);
  char ch = 'a';
  for (auto _ : state) {
    console::MoveCursor(12, 1);
    console::PrintText({std::string(80, ch)}, false);
    ch = ch == 'z' ? 'a' : static_cast<char>(ch + 1);
    p.Present(true);
  }
}
BENCHMARK(BM_PresentOneRow)->Unit(benchmark::kMicrosecond);

// A whole new page (a clear, a mode change) at a window's size.
void BM_PresentWhole(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  FilledScreen();
  Presenter p(width, height);
  for (auto _ : state) {
    p.changes.Forget();
    p.Present(true);
  }
}
BENCHMARK(BM_PresentWhole)->Args({1280, 960})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
