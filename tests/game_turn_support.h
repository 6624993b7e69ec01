// Helpers for the tests of turns, resolution, scoring and the chart: the
// scripted machine with keys typed as a test goes, a game as start-up leaves it,
// screen readers, and a search for random states with a wanted outcome.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "runtime/error.h"
#include "runtime/random.h"
#include "screen_support.h"
#include "scripted_machine.h"

namespace gameturn {

using KAVELIN::game;

// Keys from a queue, topped up by `player` whenever it runs dry, and the end of
// the run when it stays dry; the headless clock, driving the tone player.
// Installed for its lifetime.
class Machine : public testmachine::InstalledMachine {
 public:
  Machine() {
    onKeysNeeded = [this] {
      if (player) player();
    };
  }
  std::function<void()> player;
};

// The program as start-up leaves it when the player is ready, then the first
// game's start: the two questions answered (sound on when `sound` is above 0)
// on a machine of their own, templates built, level 5, the panel drawn. The
// title is left out, so the random state is the program's start one, moved on
// by the instructions' tune. The tone log is on.
inline void StartGame(float sound = 0) {
  KAVELIN::ResetProgram();
  {
    testmachine::ScriptedMachine answers(43200, sound > 0 ? "yy" : "ny");
    platform::MachineScope scope(&answers, platform::Speaker(), platform::Printer());
    KAVELIN::InstructionScreen();
  }
  KAVELIN::PrepareGames();
  KAVELIN::BeginGame();
  SOUNDS::Player().TakeLog();
  SOUNDS::Player().StartLog();
}

inline std::vector<platform::ToneEntry> Tones() { return SOUNDS::Player().TakeLog(); }

// Puts an intruder into slot j.
inline KAVELIN::IntruderSlot& PlaceIntruder(int j, std::array<float, 3> at, float damage = 0) {
  KAVELIN::IntruderSlot& slot = game.intruder[j];
  slot = {};
  game.intruderSerial += 1;
  slot.serial = game.intruderSerial;
  slot.coord = at;
  slot.damage = damage;
  const float dx = at[0] - 8, dy = at[1] - 8, dz = at[2] - 8;
  slot.stationDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
  game.activeIntruders += 1;
  return slot;
}

inline void PlaceKavelin(int k, std::array<float, 3> at, bool fired = false) {
  game.kavelin[k].coord = at;
  game.kavelin[k].fired = fired ? 1.0f : 0.0f;
}

// The first random state from `from` on whose draws satisfy `wanted`, which may
// draw freely: the draws' own state (random state, drawBound, table) is put back
// after each try, and the found state is set.
inline uint32_t FindRandomState(const std::function<bool()>& wanted, uint32_t from = 1) {
  const int16_t bound = game.drawBound;
  const GAMEMODS::ParameterTable table = game.parameterTable;
  for (uint32_t x = from; x < (1u << 24); x += 7919) {
    runtime::SetRandomState(x);
    const bool ok = wanted();
    game.drawBound = bound;
    game.parameterTable = table;
    if (ok) {
      runtime::SetRandomState(x);
      return x;
    }
  }
  ADD_FAILURE() << "no random state found";
  return 0;
}

// A state in which the next n motion draws all leave the intruders still, or
// all move them.
inline uint32_t StateWhereAxes(int n, bool move) {
  return FindRandomState([&] {
    for (int i = 0; i < n; ++i) {
      KAVELIN::DrawGameParameters(game.drawBound, game.parameterTable);
      if ((game.parameterTable[20] >= 9) != move) return false;
      if (move) runtime::NextRandom();  // the step
    }
    return true;
  });
}

// The state whose next NextRandom returns 0.
inline uint32_t StateBeforeZero() {
  // x * M + A = 0 (mod 2^24): x = -A * M^-1. M is odd; Newton's iteration inverts it.
  const uint32_t m = 0xFD43FD, a = 0xC39EC3, mask = 0xFFFFFF;
  uint32_t inv = m;
  for (int i = 0; i < 5; ++i) inv = (inv * (2 - m * inv)) & mask;
  return ((0x1000000 - a) * inv) & mask;
}

using screen::Cells;
using screen::InkOf;
using screen::Lines;
using screen::Row;

// ---- Players that read the board: shared by the whole-game tests and the
// recorder of golden key scripts.

inline bool InZone(const std::array<float, 3>& c) {
  return std::all_of(c.begin(), c.end(), [](float v) { return v >= 7 && v <= 9; });
}

inline std::string DigitsFor(const std::array<float, 3>& c) {
  std::string s;
  for (float v : c) s += "0123456789ABCDEF"[static_cast<int>(std::clamp(std::nearbyint(v), 0.0f, 15.0f))];
  return s;
}

inline std::array<float, 3> Cell(const std::array<float, 3>& c) {
  std::array<float, 3> r;
  for (int a = 0; a < 3; ++a) r[a] = std::clamp(std::nearbyint(c[a]), 0.0f, 15.0f);
  return r;
}

inline bool Live(int j) { return game.intruder[j].serial != 0 && !game.intruder[j].Destroyed(); }

// Each KAVELIN takes one intruder, the nearest to the station first: it fires
// when within a sure kill, or moves onto the intruder's cell, keeping clear of
// the station zone.
inline std::string Hunt() {
  std::vector<int> live;
  for (int j = 1; j <= 4; ++j) {
    if (Live(j)) live.push_back(j);
  }
  std::sort(live.begin(), live.end(),
            [](int a, int b) { return game.intruder[a].stationDistance < game.intruder[b].stationDistance; });
  std::string keys;
  for (int k = 1; k <= 3; ++k) {
    if (static_cast<size_t>(k) > live.size()) {
      keys += "{enter}";
      continue;
    }
    const int j = live[k - 1];
    const std::array<float, 3> target = Cell(game.intruder[j].coord);
    if (game.rangeTable[k][j] <= 1.7f && !InZone(game.kavelin[k].coord)) {
      keys += "*";
    } else if (!InZone(target)) {
      keys += DigitsFor(target);
    } else {
      keys += "{enter}";
    }
  }
  return keys + "y";
}

}  // namespace gameturn
