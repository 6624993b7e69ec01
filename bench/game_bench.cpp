// Whole headless games: a 40-turn scripted game from start-up to the combat
// status, on the virtual clock, as the golden scenarios and the soak run them.
#include <benchmark/benchmark.h>

#include <string>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"

namespace {

std::string FortyTurns() {
  std::string keys = "nY";
  for (int turn = 1; turn < 40; ++turn) keys += "{enter}{enter}{enter}y";
  keys += "*{enter}{enter}y";  // the last turn fires KAVELIN 1 on the station
  return keys;
}

void BM_FortyTurnGame(benchmark::State& state) {
  const auto steps = platform::ParseKeyScript(FortyTurns());
  for (auto _ : state) {
    auto result = platform::RunHeadless(
        43200.0, steps,
        [] {
          KAVELIN::ResetProgram();
          KAVELIN::Main();
        },
        &SOUNDS::Player(), nullptr, platform::ScreenReadBack::kSkip);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FortyTurnGame)->Unit(benchmark::kMillisecond);

}  // namespace
