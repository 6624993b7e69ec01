// The resolution of a turn: blasts, replacement of detonated KAVELINS, the
// intruders' motion and arrival, station distances, ranges and impacts. An
// impact starts the whole pass again.
#include <cmath>
#include <string>

#include "KAVELIN/game.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "runtime/random.h"

namespace KAVELIN {

namespace {

// Damage is the square of 6.8 less the range, so one blast wrecks a sound intruder at 1.8 or
// nearer (5 squared is 25). At range 3 it adds 14.44, and it takes two.
constexpr float kBlastStrength = 6.8f;
constexpr float kImpactDistance = 0.51f;
constexpr float kStation = 8;
constexpr float kHaltDistance = 3;
constexpr float kRecovery = 0.25f;

bool Occupied(const IntruderSlot& slot) { return slot.serial != 0; }

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Works from the stored range table and measures nothing itself. It has to run before Replacement,
// which clears the fired marks it looks for.
void Blasts() {
  for (int k = 1; k <= 3; ++k) {
    if (game.kavelin[k].fired != 1) continue;
    for (int j = 1; j <= 4; ++j) {
      IntruderSlot& slot = game.intruder[j];
      if (!Occupied(slot)) continue;
      const float s = kBlastStrength - game.rangeTable[k][j];
      if (s > 0) slot.damage += s * s;
      // A wreck keeps its slot, so another KAVELIN can hit it in the same pass; the counted mark
      // stops a second kill being scored.
      if (slot.Destroyed() && !slot.counted) {
        slot.counted = true;
        game.kills += 1;
        slot.coord = {0, 0, 0};
        game.killThisTurn = 1;
      }
    }
  }
}

// A cube from 7 to 9 on each axis, ends included: 7-9-8 is inside, 6-8-8 is not.
bool InStationZone(const std::array<float, 3>& c) {
  for (float v : c) {
    if (v < 7 || v > 9) return false;
  }
  return true;
}

// False when a detonation lost the station; later fired KAVELINS then stay.
bool Replacement() {
  for (int k = 1; k <= 3; ++k) {
    KavelinSlot& slot = game.kavelin[k];
    if (slot.fired != 1) continue;
    if (slot.coord[0] == kStation && slot.coord[1] == kStation && slot.coord[2] == kStation) {
      // StationLostSequence tests for exactly 99 to tell a detonation at the station's own
      // coordinates from other damage.
      game.stationDamage = 99;
      game.nearestIntruder = 0;
      game.level += 10;
      return false;
    }
    if (InStationZone(slot.coord)) {
      // A draw of 0.5 gives 5 points of damage. A second such blast makes 10, which the station
      // survives, as the limit must be exceeded.
      game.stationDamage += 2 * runtime::NextRandom() + 4;
      game.stationRepair = 0;
      game.message = "< PROXIMITY DAMAGE >";
      SOUNDS::TwoToneAlarm(game.soundSetting);
      if (game.stationDamage > 10) {
        game.nearestIntruder = 0;
        game.level += 5;
        return false;
      }
    }
    game.kavelinSerial += 1;
    slot.serial = game.kavelinSerial;
    slot.coord = {kStation, kStation, kStation};
    slot.digit = {"8", "8", "8"};
    slot.fired = 0;
    game.expended += 1;
  }
  return true;
}

void Motion() {
  for (int i = 1; i <= 4; ++i) {
    IntruderSlot& slot = game.intruder[i];
    if (!Occupied(slot) || slot.Destroyed()) continue;
    float step = 0;
    for (float& coordinate : slot.coord) {
      // Each axis takes its own draws, even one that then stands still. Entry 20 runs from -10 to
      // 10 and a step needs 9 or 10.
      DrawGameParameters(game.drawBound, game.parameterTable);
      step = game.parameterTable[20] >= 9 ? 2 * runtime::NextRandom() : 0;
      if (coordinate > kStation) step = -step;
      // The distance is the one stored by an earlier pass. Farther out, an axis standing exactly
      // at 8 can still drift off it.
      if (slot.stationDistance < kHaltDistance && coordinate == kStation) step = 0;
      coordinate += step;
      // Damage at the wreck's mark itself still recovers; a negative step makes it grow.
      if (slot.damage > 0 && slot.damage <= IntruderSlot::kWreckDamage) slot.damage -= step + kRecovery;
    }
    // Counts each living intruder once per pass, whether or not it stepped; the efficiency formula
    // uses this total.
    game.intruderMoves += 1;
    game.stationRepair += step;  // the z axis's step
  }
}

void Arrival() {
  int slotNumber = 0;
  DrawGameParameters(game.drawBound, game.parameterTable);
  if (game.activeIntruders == 4) return;
  // With the sector empty, the level must be below a draw of 1 to 10; with an intruder present, a
  // free slot is enough.
  if (game.activeIntruders > 0 || game.level + game.activeIntruders < game.parameterTable[10]) {
    for (int j = 1; j <= 4; ++j) {
      if (!Occupied(game.intruder[j])) {
        slotNumber = j;
        break;
      }
    }
  }
  if ((game.intruderSerial == 0 || game.activeIntruders == 0) && game.turnsSinceSpawn > 1) {
    slotNumber = 1;
    game.spawnDelay = 0;
  }
  // At level 5, with another intruder present and a slot free, the count climbs from 0 to 6 over
  // six passes and the seventh brings the next arrival.
  if (slotNumber > 0 && game.turnsSinceSpawn > game.spawnDelay) {
    IntruderSlot& slot = game.intruder[slotNumber];
    slot = IntruderSlot{};
    game.intruderSerial += 1;
    slot.serial = game.intruderSerial;
    game.activeIntruders += 1;
    game.turnsSinceSpawn = 0;
    MODULES::ShortBeeps(game.soundSetting, 2);
    for (float& coordinate : slot.coord) {
      GAMEMODS::DrawPositionParameters(game.parameterTable);
      coordinate = game.parameterTable[16] - 1;
    }
    // The face is drawn last because it overwrites one of the three coordinates just set: an axis
    // entry of 3 becomes index 2, z.
    GAMEMODS::DrawFaceParameters(game.parameterTable);
    const int axis = static_cast<int>(Whole(game.parameterTable[3])) - 1;
    slot.coord[axis] = game.parameterTable[4] > 0 ? 15 : 1;
    // Its ranges are measured on arrival: a pass cut short by an impact would
    // otherwise leave the next blast reading the previous occupant's range.
    for (int k = 1; k <= 3; ++k) game.rangeTable[k][slotNumber] = Distance(game.kavelin[k].coord, slot.coord);
  } else {
    game.turnsSinceSpawn += 1;
    game.spawnDelay = game.level;
  }
}

void StationDistances() {
  static constexpr std::array<float, 3> kStationAt{kStation, kStation, kStation};
  game.nearestIntruder = 20;
  for (int j = 1; j <= 4; ++j) {
    IntruderSlot& slot = game.intruder[j];
    if (!Occupied(slot) || slot.Destroyed()) continue;
    const float d = Distance(slot.coord, kStationAt);
    // Rounds half to even, so 2.5 gives 2, and 0.5 or less gives 0, the value for a station hit.
    // With no living intruder, 20 remains.
    if (static_cast<float>(game.nearestIntruder) > d) game.nearestIntruder = static_cast<int16_t>(Whole(d));
    slot.stationDistance = d;
  }
  UpdateAlertLevel();
}

// True when a KAVELIN came within impact distance of an intruder: it is marked
// fired and the ranges after it are left as they stand.
bool RangesAndImpacts() {
  for (int k = 1; k <= 3; ++k) {
    for (int j = 1; j <= 4; ++j) {
      if (!Occupied(game.intruder[j])) continue;
      const float range = Distance(game.kavelin[k].coord, game.intruder[j].coord);
      game.rangeTable[k][j] = range;
      // The next pass's blast at this range adds at least 6.29 squared, about 39.6, enough to
      // wreck the intruder.
      if (range < kImpactDistance) {
        game.message = "< KAVELIN IMPACT >";
        game.kavelin[k].fired = 1;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void DrawGameParameters(int16_t& drawBound, GAMEMODS::ParameterTable& table) {
  // A bound of 0 would make every product 0, and the loop below would never end.
  if (drawBound == 0) drawBound = 100;
  const float bound = drawBound;
  float k = 0;
  do {
    k = Whole(runtime::NextRandom() * bound * 1.5f);
  } while (!(k >= 1 && k <= bound + 1));
  table[0] = k - 1;
  // The result becomes the next call's bound: from 100, a k of 41 stores 40 and the next draw
  // reaches at most 40. A result of 0 starts again at 100.
  drawBound = table[0] < 1 ? int16_t{100} : static_cast<int16_t>(table[0]);
  table[1] = runtime::DrawWhole(3, 1, 2) - 1;
  table[2] = runtime::DrawWhole(4, 1, 3) - 1;
  table[3] = runtime::DrawWhole(4, 1, 3);
  table[4] = runtime::DrawWhole(5, 1, 4);
  table[8] = runtime::DrawWhole(11, 1, 9) - 1;
  table[10] = runtime::DrawWhole(12, 1, 10);
  table[20] = runtime::DrawWhole(25, 1, 21) - 11;  // -10 to 10
}

bool ResolveTurn() {
  // A repeat pass also moves the intruders and may admit another, so one turn can hold several
  // rounds of motion.
  for (;;) {
    Blasts();
    if (!Replacement()) return false;
    Motion();
    Arrival();
    StationDistances();
    if (!RangesAndImpacts()) return true;
  }
}

}  // namespace KAVELIN
