// The changing fields of the play screen: the alert level with its warning
// sounds, and the refresh of the legend, the KAVELIN rows, the help line and
// the one-line message.
#include <string>
#include <vector>

#include "KAVELIN/game.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "console/console.h"

namespace KAVELIN {

namespace {

constexpr char kHelpLine[] = "   <SPACE> no change   <ENTER> to skip   <*> to fire kavelin   <P>rint graph";

void MoveTo(int row, int column) { console::MoveCursor(row, column); }

void PrintField(int row, int column, const char* fieldTemplate, float value) {
  MoveTo(row, column);
  console::PrintFormatted(fieldTemplate, {value}, false);
}

}  // namespace

void ShowCoordinateRow(std::optional<bool> cursorVisible) {
  std::vector<console::Value> digits;
  digits.reserve(9);
  for (int k = 1; k <= 3; ++k) {
    for (const std::string& d : game.kavelin[k].digit) digits.emplace_back(d);
  }
  console::MoveCursor(kCoordinateRow, 4, cursorVisible);
  console::SetColours(7, 0);
  console::PrintFormatted(game.coordinateLine, digits, false);
}

void UpdateAlertLevel() {
  const int16_t nearest = game.nearestIntruder;
  if (nearest == 20) {
    game.alertColour = 10;
    game.alertText = "____GREEN_____";
  } else if (nearest == 0) {
    game.alertColour = 12;
    game.alertText = "_STATION HIT!_";
  } else if (nearest == 1 || nearest == 2) {
    game.alertColour = 12;
    game.alertText = "_____RED______";
    SOUNDS::TwoToneAlarm(game.soundSetting);  // every call while red, not only on entry
  } else if (nearest == 3 || nearest == 4) {
    if (game.alertColour != 14) SOUNDS::YellowAlertSiren(game.soundSetting);
    game.alertColour = 14;
    game.alertText = "____YELLOW____";
  } else if (nearest >= 5 && nearest <= 7) {
    if (game.alertColour != 9) MODULES::AlarmTrill(game.soundSetting);
    game.alertColour = 9;
    game.alertText = "_____BLUE_____";
  } else if (nearest >= 8 && nearest <= 15) {
    // A message already waiting wins; this one is dropped, not delayed.
    if (game.alertColour != 15 && game.message.empty()) game.message = "< INTRUDER DETECTED >";
    game.alertColour = 15;
    game.alertText = "<__INTRUDER__>";
  }
}

void RefreshStatusFields() {
  if (game.messageShown == 1) {
    // Full blocks in the back face's blue wipe the previous message.
    console::SetColours(1, 0);
    MoveTo(12, 23);
    console::PrintText({console::RepeatChar(22, '\xDB')}, true);
    game.messageShown = 0;
  }

  MoveTo(3, 64);
  console::SetColours(static_cast<int>(Whole(game.alertColour)), 0);
  console::PrintText({game.alertText}, false);

  // Damage colour from the unrounded value: white, yellow above 0, red above 10.
  console::SetColours(15, 0);
  if (game.stationDamage > 0) {
    console::SetColours(14, 0);
    if (game.stationDamage > 10) console::SetColours(12, 0);
  }
  PrintField(5, 66, "DAMAGE: ##.#", game.stationDamage);

  console::SetColours(15, 0);
  PrintField(8, 66, "EXPENDED: ##", game.expended);
  PrintField(10, 69, "KILLS: ##", game.kills);
  PrintField(13, 69, "EFF:###%", game.efficiency);
  PrintField(16, 66, "LEVEL: ##", game.level);

  MoveTo(18, 4);
  console::PrintFormatted(game.stationHeader, {game.kavelin[1].serial, game.kavelin[2].serial, game.kavelin[3].serial},
                          false);

  ShowCoordinateRow();

  game.helpLine = kHelpLine;
  MoveTo(25, 1);
  console::PrintText({game.helpLine}, false);

  if (!game.message.empty()) {
    MoveTo(12, 23);
    console::PrintText({game.message}, false);
    game.messageShown = 1;
    game.message.clear();
  }
}

}  // namespace KAVELIN
