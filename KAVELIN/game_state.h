// Module-level state of the main module: the sector, the KAVELIN and intruder
// tables, the range table, the counters, the values that survive from game to
// game, the templates, the display blocks' own variables and the key variables
// that the prompts share. Index 0 of the 1-based tables is unused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "GAMEMODS/gamemods.h"

namespace KAVELIN {

struct KavelinSlot {
  float serial = 0;
  std::array<float, 3> coord{};  // x, y, z
  float fired = 0;
  std::array<std::string, 3> digit{};  // display characters of the coordinate row
};

struct IntruderSlot {
  float serial = 0;  // 0: free
  std::array<float, 3> coord{};
  float damage = 0;
  float stationDistance = 0;
  bool counted = false;  // already counted as destroyed by a blast

  // Damage of 25 or more: a wreck, which no longer moves or counts as near the
  // station, and leaves at the next board display.
  static constexpr float kWreckDamage = 25;
  bool Destroyed() const { return damage >= kWreckDamage; }
};

struct GameState {
  std::array<KavelinSlot, 4> kavelin{};    // 1 to 3
  std::array<IntruderSlot, 5> intruder{};  // 1 to 4
  float rangeTable[4][5] = {};             // [KAVELIN k][intruder slot j]

  // Per game.
  float intruderMoves = 0;
  float intruderSerial = 0;
  float activeIntruders = 0;
  float kills = 0;
  float score = 0;
  float expended = 0;
  float efficiency = 0;
  float killThisTurn = 0;
  float stationDamage = 0;
  float kavelinSerial = 0;
  int16_t nearestIntruder = 0;

  // From game to game.
  float level = 0;
  float turnsSinceSpawn = 0;
  float spawnDelay = 0;
  float stationRepair = 0;
  std::string message;
  float soundSetting = 0;
  int16_t drawBound = 0;
  std::string helpLine;
  std::string tune;
  int16_t tuneTempo = 0;
  int16_t activePage = 0;
  int16_t visualPage = 0;
  int16_t screenWidth = 0;
  int16_t screenRows = 0;
  float paceDelay = 0;

  // Templates and key set, built once at start-up.
  std::string stationHeader;
  std::string coordinateLine;
  std::string intruderLine;
  std::string damagedLine;
  std::string destroyedLine;
  std::string combatLine1;
  std::string combatLine2;
  std::string keySet;

  // The display blocks' own variables.
  float alertColour = 0;
  std::string alertText;
  float messageShown = 0;
  float chirpStep = 0;

  GAMEMODS::ParameterTable parameterTable{};

  // Shared by PollKey, AskYesNo and PressKeyOrExit.
  std::string key;
  int16_t code = 0;
  int16_t chr = 0;
  int16_t digitValue = 0;
};

// The one instance; ResetProgram() puts it back to program start.
extern GameState game;

}  // namespace KAVELIN
