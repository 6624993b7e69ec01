// Recorder of key scripts for the golden scenarios whose keys depend on where
// the intruders are. A player reads the game between keys and types each turn;
// what it typed is written as a keys file, one line per turn, with a {screen}
// checkpoint before the first turn of each new alert, message and intruder row
// kind. Disabled: run on purpose, then review the file and the recorded screens.
//
//   ./kavelin_tests --gtest_also_run_disabled_tests --gtest_filter='*GoldenRecord.*'
//
// DISABLED_GoldenRecord.Survey prints, for each start second, how each strategy's
// first game ends, to pick a clock for a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "game_turn_support.h"
#include "platform/memory_printer.h"
#include "platform/pc/clock_text.h"

namespace {

using namespace gameturn;

// The KAVELINS wait in three far corners; then every turn is skipped.
std::string Hide() { return game.kavelin[1].coord == std::array<float, 3>{15, 15, 15} ? "///y" : "FFF0F0F00y"; }

// KAVELIN 1 goes onto the cell of the first intruder outside the station zone
// and waits there until the intruder runs into it; then the recording stops.
std::string Impact() {
  if (Row(12, 23, 18) == "< KAVELIN IMPACT >") return "";
  for (int j = 1; j <= 4; ++j) {
    if (!Live(j)) continue;
    const std::array<float, 3> target = Cell(game.intruder[j].coord);
    if (InZone(target)) continue;
    if (game.kavelin[1].coord == target) break;
    return DigitsFor(target) + "{enter}{enter}y";
  }
  return "{enter}{enter}{enter}y";
}

// KAVELIN 1 takes a cell three units from the first intruder, away from the
// station, and fires from there: the intruder is damaged, not destroyed. Then
// every turn is skipped until the damage has worn off; there the recording stops.
std::string Graze() {
  if (game.kavelinSerial > 3) {  // KAVELIN 1 has fired
    for (int j = 1; j <= 4; ++j) {
      if (Live(j) && game.intruder[j].damage > 0) return "{enter}{enter}{enter}y";
    }
    return "";
  }
  for (int j = 1; j <= 4; ++j) {
    if (!Live(j)) continue;
    const float range = game.rangeTable[1][j];
    if (range >= 2.2f && range <= 4.5f && !InZone(game.kavelin[1].coord)) return "*{enter}{enter}y";
    const std::array<float, 3> at = Cell(game.intruder[j].coord);
    for (int a = 0; a < 3; ++a) {
      std::array<float, 3> target = at;
      target[a] += at[a] >= 8 ? 3 : -3;
      if (target[a] < 0 || target[a] > 15 || InZone(target)) continue;
      return DigitsFor(target) + "{enter}{enter}y";
    }
  }
  return "{enter}{enter}{enter}y";
}

// What a turn's first screen shows that a golden row should keep.
struct Board {
  std::string alert;    // row 3 from column 64
  std::string message;  // row 12 from column 23, without the blue blocks
  bool destroyed = false, damaged = false;
};

Board ReadBoard() {
  Board b;
  b.alert = Row(3, 64, 14);
  b.message = Row(12, 23, 22);
  static const std::string kBlock = "\u2588";
  for (;;) {
    if (!b.message.empty() && b.message.back() == ' ') {
      b.message.pop_back();
    } else if (b.message.size() >= kBlock.size() && b.message.ends_with(kBlock)) {
      b.message.resize(b.message.size() - kBlock.size());
    } else {
      break;
    }
  }
  for (int r = 21; r <= 24; ++r) {
    const std::string row = Row(r);
    b.destroyed = b.destroyed || row.find("INTRUDER DESTROYED") != std::string::npos;
    b.damaged = b.damaged || (row.find("DAMAGE:") != std::string::npos && row.find("DESTROYED") == std::string::npos);
  }
  return b;
}

struct Recording {
  std::string keys;  // the keys file
  int turns = 0;
  std::string end;  // rows 18 and 19 at the combat status, or why there was none
  float kills = 0, level = 0;
  std::set<std::string> seen;
  std::vector<std::string> trace;  // per turn: the alert, the nearest intruder, the message
};

// Between the program and the headless host: types the start keys, then a
// turn's keys whenever order entry waits, and stops at the first combat status.
class RecordingHost : public testmachine::ScriptedMachine {
 public:
  RecordingHost(double clock, Recording& rec, std::string startKeys, std::function<std::string()> turn, int turnLimit)
      : ScriptedMachine(clock), rec_(rec), start_(std::move(startKeys)), turn_(std::move(turn)), limit_(turnLimit) {
    onKeysNeeded = [this] { Decide(); };
  }

 private:
  void Decide() {
    if (!started_) {
      started_ = true;
      Type(start_);
      rec_.keys += start_ + "\n";
      return;
    }
    if (console::CursorRow() == 25) {  // the combat status prompt
      rec_.end = Row(18) + "\n" + Row(19);
      rec_.kills = game.kills;
      rec_.level = game.level;
      return;
    }
    if (rec_.turns >= limit_) {
      rec_.end = "turn limit";
      return;
    }
    ++rec_.turns;
    const Board b = ReadBoard();
    std::vector<std::string> why;
    const auto note = [&](const std::string& what) {
      if (rec_.seen.insert(what).second) why.push_back(what);
    };
    if (b.alert != alert_) note(alert_ + " -> " + b.alert);
    alert_ = b.alert;
    rec_.trace.push_back(b.alert + " " + std::to_string(game.nearestIntruder) + " " + b.message);
    if (!b.message.empty()) note(b.message);
    if (b.destroyed) note("intruder destroyed");
    if (b.damaged) note("intruder damaged");
    const std::string turnKeys = turn_();
    if (turnKeys.empty()) {  // the strategy is done: the run ends here
      rec_.end = "stopped";
      return;
    }
    if (!why.empty()) {
      rec_.keys += "# turn " + std::to_string(rec_.turns) + ":";
      for (const std::string& w : why) rec_.keys += " " + w + ";";
      rec_.keys += "\n{screen}";
    }
    Type(turnKeys);
    rec_.keys += turnKeys + "\n";
  }

  Recording& rec_;
  std::string start_;
  std::function<std::string()> turn_;
  int limit_;
  bool started_ = false;
  std::string alert_ = "____GREEN_____";
};

// One game from start-up at the given time of day, as a golden row replays it.
Recording Record(double clock, const std::string& startKeys, const std::function<std::string()>& turn,
                 int turnLimit = 400) {
  Recording rec;
  platform::MemoryPrinter printer;
  RecordingHost host(clock, rec, startKeys, turn, turnLimit);
  testmachine::RunProgram(host, &printer);
  return rec;
}

const std::map<std::string, std::function<std::string()>> kStrategies = {
    {"hunt", Hunt}, {"hide", Hide}, {"impact", Impact}, {"graze", Graze}};

// "HH:MM:SS" of a time of day in whole seconds.
std::string ClockText(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

TEST(DISABLED_GoldenRecord, Survey) {
  for (const auto& [name, strategy] : kStrategies) {
    for (int second = 43200; second < 43300; ++second) {
      const Recording rec = Record(second, "yY", strategy);
      std::string end = rec.end.substr(0, rec.end.find('\n'));
      std::printf("%s %s turns %3d kills %2.0f level %2.0f keys %5zu | %s\n", name.c_str(), ClockText(second).c_str(),
                  rec.turns, rec.kills, rec.level, rec.keys.size(), end.c_str());
      for (const std::string& w : rec.seen) std::printf("    %s\n", w.c_str());
    }
  }
}

// Records one game into tests/golden/NAME.keys.
void RecordRow(const std::string& name, const std::string& strategy, int clock, const std::string& start) {
  const Recording rec = Record(clock, start, kStrategies.at(strategy));
  const std::string path = std::string(KAVELIN_SOURCE_DIR) + "/tests/golden/" + name + ".keys";
  std::ofstream(path, std::ios::binary) << "# Recorded by GoldenRecord: the " << strategy << " player from "
                                        << ClockText(clock) << ", " << rec.turns << " turns.\n"
                                        << rec.keys;
  std::printf("%s: %d turns, %s\n", path.c_str(), rec.turns, rec.end.c_str());
}

// The board at each turn of one strategy's game: KAVELIN_TRACE="strategy HH:MM:SS".
TEST(DISABLED_GoldenRecord, Trace) {
  const char* what = std::getenv("KAVELIN_TRACE");
  ASSERT_NE(what, nullptr);
  const std::string w = what;
  const std::string strategy = w.substr(0, w.find(' '));
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(w.substr(w.find(' ') + 1), clock));
  const Recording rec = Record(clock, "yY", kStrategies.at(strategy));
  for (size_t t = 0; t < rec.trace.size(); ++t) std::printf("turn %3zu: %s\n", t + 1, rec.trace[t].c_str());
  std::printf("end: %s\n", rec.end.c_str());
}

TEST(DISABLED_GoldenRecord, Rows) {
  RecordRow("ace", "hunt", 43229, "yY");
  RecordRow("intruder_at_station", "hide", 43296, "yY");
  RecordRow("impact", "impact", 43200, "yY");
  RecordRow("damaged_intruder", "graze", 43202, "yY");
}

}  // namespace
