// The time from --continue to the live screen: a kept 40-turn game read, tried
// once and replayed to the point where it stopped, through the command line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/cli/command_line.h"

namespace {

void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

int CommandLine(std::vector<std::string> args) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), Game, SOUNDS::Player(), {});
}

// A 40-turn game, to the combat status; "thinking": two seconds before each
// turn's orders, as a player in the window takes, which makes a longer recording.
std::string FortyTurns(bool thinking) {
  const std::string pause = thinking ? "{wait 2}" : "";
  std::string keys = "nY";
  for (int turn = 1; turn < 40; ++turn) keys += pause + "{enter}{enter}{enter}y";
  return keys + pause + "*{enter}{enter}y";
}

void BM_ContinueFortyTurnGame(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kavelin-continue-bench-" + std::to_string(getpid()) + ".rec"))
          .string();
  if (CommandLine({"--headless", "--keys", FortyTurns(state.range(0) != 0), "--record", path}) != 0) {
    state.SkipWithError("the game could not be recorded");
    return;
  }
  for (auto _ : state) {
    if (CommandLine({"--headless", "--continue", path}) != 0) {
      state.SkipWithError("the game could not be continued");
      break;
    }
  }
  state.counters["recording_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_ContinueFortyTurnGame)->ArgName("thinking")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
