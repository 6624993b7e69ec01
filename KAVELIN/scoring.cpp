// The end of a turn and of a game: station repair, efficiency and level, the
// ACE and station-lost announcements, the score and the combat status.
#include <string>

#include "KAVELIN/game.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "console/console.h"

namespace KAVELIN {

bool EndOfTurnChecks() {
  // Repair builds up over turns until it exceeds 1: a sum of 0.8 waits, while 1.4 takes damage of
  // 5 down to 3.6.
  if (game.stationRepair > 1) {
    game.stationDamage -= game.stationRepair;
    game.stationRepair = 0;
    if (game.stationDamage < 0) game.stationDamage = 0;
  }

  // Kills are above 0 whenever this mark is set, which keeps the division below from dividing by
  // zero.
  if (game.killThisTurn > 0) {
    // With 10 moves, 2 kills, 2 expended and damage 4, t is 3 and efficiency about 62.7. From 50
    // to 80 the level stays as it is.
    const float t = game.intruderMoves * 0.2f / game.kills + game.expended;
    game.efficiency = game.kills * 100 / t - game.stationDamage;
    if (game.efficiency > 99) game.efficiency = 99;
    if (game.efficiency > 80) {
      game.level -= 1;
    } else if (game.efficiency < 50) {
      game.level += 1;
    }
    if (game.level < 1) game.level = 1;
    if (game.level == 1 && game.kills > 10) {
      AceAnnouncement();
      StationLostSequence();
      return false;
    }
    if (game.level > 12) game.message = "YOU'RE NOT DOING WELL";
  }

  // Tested outside the kill branch because detonations near the station raise the level too. This
  // call does not return.
  if (game.level > 25) ExitWithSorry();

  if (game.nearestIntruder == 0) {
    RefreshStatusFields();
    return false;
  }

  game.killThisTurn = 0;
  ClearFireOrders();
  return true;
}

void AceAnnouncement() {
  // The message must be set before the refresh, which prints and clears it. The ACE line follows
  // because the refresh redraws row 19.
  if (game.kills < 15) game.message = "<<<  FANTASTIC !!  >>>";
  RefreshStatusFields();
  console::SetColours(10, 0);
  console::MoveCursor(19, 10);
  console::PrintText({std::string("  YOU HAVE ACHIEVED ACE STATUS WITH"), console::PrintNumber(game.kills),
                      std::string("KILLS!       ")},
                     false);
}

void StationLostSequence() {
  // Also called after an ACE game, where a station with damage of 10 or less gets no announcement.
  if (!(game.stationDamage > 10)) return;
  // Replacement sets the nearest distance to 0 without updating the alert, so that is done here
  // before the refresh shows it.
  UpdateAlertLevel();
  RefreshStatusFields();
  console::MoveCursor(18, 15);
  SOUNDS::TwoToneAlarm(game.soundSetting);
  if (game.stationDamage == 99) {
    console::SetColours(14, 0);
    console::PrintText({std::string(" <<< YOU BLEW YOURSELF UP !! >>> ")}, false);
  } else {
    console::SetColours(12, 0);
    console::PrintText({std::string(" < STATION HIT !!   STATION HIT !! > ")}, false);
  }
  console::SetColours(14, 0);
  console::MoveCursor(19, 10);
  MODULES::PauseSeconds(2);
  console::PrintText({std::string(" IF YOU HURRY, YOU MIGHT ESCAPE IN ONE OF THE LIFEBOATS! ")}, false);
  SOUNDS::TwoToneAlarm(game.soundSetting);
  SOUNDS::TwoToneAlarm(game.soundSetting);
}

void EndGame() {
  // An efficiency of 75 with 10 kills scores 50; without kills the score is 0.
  game.score = game.efficiency * game.kills / 15;
  ShowCombatStatus();
}

void ShowCombatStatus() {
  console::SetColours(7, 0);
  console::MoveCursor(21, 1);
  MODULES::ClearRows(game.screenWidth, 21, 24);
  console::SetColours(15, 0);
  console::MoveCursor(21, 30);
  console::PrintText({std::string("  COMBAT STATUS  ")}, true);
  console::MoveCursor(22, 5);
  console::PrintFormatted(game.combatLine1, {game.intruderMoves, game.kills}, true);
  PrintAt(23, 1, console::RepeatChar(80, ' '));
  console::MoveCursor(24, 5);
  // The values fill the template's number fields from left to right, so their order must match
  // combatLine2.
  console::PrintFormatted(game.combatLine2, {game.expended, game.efficiency, game.score}, true);
  console::SetColours(7, 0);
  MODULES::PressKeyOrExit(game.key, game.screenRows, game.screenWidth);
  // X leaves the program; after another key the function returns and a new game can begin.
  if (game.key == "X") ExitToTextMode();
}

}  // namespace KAVELIN
