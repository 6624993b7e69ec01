// A clock for the sound tests: each clock read lets 1 ms pass on the speaker, as
// the headless frontend does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "SOUNDS/internal.h"
#include "SOUNDS/sounds.h"
#include "platform/machine.h"

namespace soundtest {

class MillisecondHost : public platform::Host {
 public:
  std::string NextKey() override { return ""; }
  double TimeOfDay() override {
    ++reads;
    if (platform::Speaker() != nullptr) platform::Speaker()->AdvanceTime(std::chrono::milliseconds(1));
    return 43200.0 + reads / 1000.0;
  }
  long reads = 0;
};

// What a queue entry should be: a tone of a frequency or a rest, and its ticks.
struct Entry {
  int frequency;  // 0: a rest
  uint32_t ticks;
  bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return e.frequency ? os << "tone " << e.frequency << ' ' << e.ticks : os << "rest " << e.ticks;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SOUNDS::Reset();
    platform::SetHost(&host);
    platform::ConnectSpeaker(&SOUNDS::Player());
    SOUNDS::Player().StartLog();
  }
  void TearDown() override {
    SOUNDS::Reset();
    platform::SetHost(nullptr);
    platform::ConnectSpeaker(nullptr);
  }
  static std::vector<Entry> Logged() {
    std::vector<Entry> out;
    for (const platform::ToneEntry& e : SOUNDS::Player().TakeLog()) {
      out.push_back({e.tone ? e.frequency : 0, e.ticks});
    }
    return out;
  }
  // Background music, so that calls return once their entries are queued.
  static void Background() {
    SOUNDS::PlayMusic("MB");
    SOUNDS::Player().TakeLog();
  }
  MillisecondHost host;
};

}  // namespace soundtest
