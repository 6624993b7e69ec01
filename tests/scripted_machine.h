// The machine of the tests that play the program: the headless frontend's
// virtual clock (1 ms a read, the speaker consuming its queue as it moves) and
// key script, with a queue of keys in front of the script and hooks on key and
// clock reads, so that a test can look at the screen while the program waits,
// type as the board asks, or hand the program a clock of its own. The others
// each have a reason: the benchmarks play on the headless frontend's host as it
// is; the tone player's tests, benchmark and fuzzer drive the speaker alone with
// hosts that stand for a sound device or a clock (sounds_fixture.h,
// sounds_player_test.cpp, bench/sound_bench.cpp, fuzz/fuzz_music.cpp); and the
// window's replay test stands a host in front of the window's to watch it
// (window/platform_replay_window_test.cpp).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/pc/keyscript.h"

namespace testmachine {

class ScriptedMachine : public platform::HeadlessHost {
 public:
  // The clock starts at clockSeconds; the script's keys and waits come after the
  // queued keys, and after the script's last key the run ends.
  explicit ScriptedMachine(double clockSeconds = 43200, const std::string& script = "")
      : HeadlessHost(clockSeconds, platform::ParseKeyScript(script)) {}
  ScriptedMachine(double clockSeconds, std::vector<platform::ScriptStep> steps)
      : HeadlessHost(clockSeconds, std::move(steps)) {}

  std::string NextKey() override {
    if (onKeyRead) onKeyRead();
    if (keys.empty() && onKeysNeeded) onKeysNeeded();
    if (!keys.empty()) {
      std::string key = std::move(keys.front());
      keys.pop_front();
      return key;
    }
    return HeadlessHost::NextKey();
  }

  double TimeOfDay() override {
    if (onClockRead) onClockRead();
    lastTime = HeadlessHost::TimeOfDay();
    if (readClock) lastTime = readClock(lastTime);
    if (onClockValue) onClockValue(lastTime);
    return lastTime;
  }

  void KeepAlive() override {
    HeadlessHost::KeepAlive();
    if (onKeepAlive) onKeepAlive();
  }

  // Queues the keys of a key script (its waits left out).
  void Type(const std::string& script) {
    for (const platform::ScriptStep& s : platform::ParseKeyScript(script)) {
      if (!s.key.empty()) keys.push_back(s.key);
    }
  }

  std::deque<std::string> keys;              // taken before the script; "" is an empty poll
  std::function<void()> onKeyRead;           // before each key read
  std::function<void()> onKeysNeeded;        // at a key read with the queue empty: may Type more
  std::function<void()> onClockRead;         // before each clock read
  std::function<double(double)> readClock;   // the time of day the program is handed instead
  std::function<void(double)> onClockValue;  // each time of day handed to the program
  std::function<void()> onKeepAlive;
  double lastTime = -1;  // the latest time of day handed to the program
};

// A scripted machine in force, with the tone player as its speaker, for the
// object's lifetime.
class InstalledMachine : public ScriptedMachine {
 public:
  explicit InstalledMachine(double clockSeconds = 43200, const std::string& script = "")
      : ScriptedMachine(clockSeconds, script), scope_(this, &SOUNDS::Player(), platform::Printer()) {}

 private:
  platform::MachineScope scope_;
};

// The whole program headless from a clean start on the machine, printing to
// printer (by default the port in force).
inline platform::HeadlessResult RunProgram(ScriptedMachine& machine,
                                           platform::PrinterPort* printer = platform::Printer()) {
  return platform::RunHeadless(
      machine,
      [] {
        KAVELIN::ResetProgram();
        KAVELIN::Main();
      },
      &SOUNDS::Player(), printer);
}

}  // namespace testmachine
