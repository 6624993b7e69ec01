// The turn: the board's intruder rows, the order entry for the three KAVELINS,
// the confirmation, and the loop of turns that makes a game.
#include <string>
#include <vector>

#include "KAVELIN/game.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "console/console.h"

namespace KAVELIN {

namespace {

constexpr int kFirstIntruderRow = 20;  // intruder slot j sits on row 20 + j

// Positions in keySet (1-based) and what they mean in the order entry.
constexpr size_t kLastDigit = 16;
constexpr size_t kFire = 17;
constexpr size_t kNoChange = 18;
constexpr size_t kSkipSlash = 19;
constexpr size_t kSkipUnderscore = 20;
constexpr size_t kPrint = 22;

void RebuildDigits() {
  for (int k = 1; k <= 3; ++k) {
    KavelinSlot& slot = game.kavelin[k];
    for (int a = 0; a < 3; ++a) slot.digit[a] = game.keySet.substr(static_cast<size_t>(Whole(slot.coord[a])), 1);
  }
}

// Blanks the rest of the cursor's row, so a shorter line never leaves the tail
// of a longer one it was printed over.
void BlankRestOfRow() {
  const int column = console::CursorColumn();
  const int width = console::ScreenWidth();
  if (column <= width) console::PrintText({console::RepeatChar(width - column + 1, ' ')}, false);
}

// Polls until a key arrives and returns its character for the keySet lookup:
// control keys and extended keys all count as "_".
std::string NextOrderKey() {
  do {
    MODULES::PollKey(game.key, game.code, game.chr, game.digitValue);
  } while (game.code == 0);
  if ((game.code >= 1 && game.code <= 26) || game.code > 255) return "_";
  return std::string(1, static_cast<char>(game.chr));
}

// Position of the key's character in keySet, 1-based; 0 when it is not there.
size_t KeyPosition(const std::string& character) {
  const size_t at = game.keySet.find(character);
  return at == std::string::npos ? 0 : at + 1;
}

// The orders of KAVELIN k, axis by axis, until it is done.
void EnterKavelinOrders(int k) {
  KavelinSlot& slot = game.kavelin[k];
  for (int a = 0; a < 3;) {
    const int column = 18 * k + 2 * a;
    ShowCoordinateRow(false);
    console::MoveCursor(kCoordinateRow, column, true, 5, 7);
    console::SetColours(14, 0);
    console::PrintText({slot.digit[a]}, false);

    const std::string character = NextOrderKey();
    if (game.code == 27) ExitToTextMode();
    const size_t position = KeyPosition(character);
    if (position >= 1 && position <= kLastDigit) {
      slot.coord[a] = static_cast<float>(position - 1);
      slot.digit[a] = character;
      ++a;
    } else if (position == kNoChange) {
      ++a;
    } else if (position == kSkipSlash || position == kSkipUnderscore) {
      return;
    } else if (position == kFire) {
      console::MoveCursor(kCoordinateRow, column, false);
      console::SetColours(12, 0);
      console::PrintText({std::string("FIRE!")}, false);
      slot.digit = {"*", "*", "*"};
      slot.fired = 1;
      MODULES::PauseSeconds(1);
      return;
    } else if (position == kPrint) {
      PrintSectorGraph();
      MODULES::PauseSeconds(3);
      console::MoveCursor(25, 1, false);
      console::SetColours(7, 0);
      console::PrintText({game.helpLine}, false);
      ++a;
    }
    // Any other character: the same axis waits again.
  }
}

// " VALID": true when the orders stand (Y or Enter).
bool ConfirmOrders() {
  ShowCoordinateRow(false);
  console::MoveCursor(kCoordinateRow, 63, true);
  console::SetColours(15, 0);
  console::PrintText({std::string(" VALID")}, false);
  MODULES::AskYesNo(game.key, game.chr, game.code);
  if (game.key == "N") ClearFireOrders();
  if (game.chr == 89 || game.code == 13) {
    ShowCoordinateRow(false);  // its trailing blanks wipe the prompt
    return true;
  }
  return false;
}

}  // namespace

void ClearFireOrders() {
  for (int k = 1; k <= 3; ++k) game.kavelin[k].fired = 0;
}

void ShowIntruderRows() {
  for (int j = 1; j <= 4; ++j) {
    IntruderSlot& slot = game.intruder[j];
    const int row = kFirstIntruderRow + j;
    console::SetColours(14, 0);
    console::MoveCursor(row, 4);
    if (slot.serial == 0) {
      console::MoveCursor(row, 1);
      console::PrintText({console::RepeatChar(80, ' ')}, false);
      continue;
    }
    if (slot.Destroyed()) {
      SOUNDS::DestructionSiren(game.soundSetting);
      console::PrintFormatted(game.destroyedLine, {slot.serial, slot.damage}, false);
      slot = IntruderSlot{};
      game.activeIntruders -= 1;
    } else if (slot.damage > 0) {
      SOUNDS::DamageChirp(game.soundSetting, game.chirpStep);
      console::PrintFormatted(
          game.damagedLine,
          {slot.serial, game.rangeTable[1][j], game.rangeTable[2][j], game.rangeTable[3][j], slot.damage}, false);
    } else {
      console::PrintFormatted(
          game.intruderLine, {slot.serial, game.rangeTable[1][j], game.rangeTable[2][j], game.rangeTable[3][j]}, false);
    }
    BlankRestOfRow();
  }
}

void EnterOrders() {
  do {
    RebuildDigits();
    for (int k = 1; k <= 3; ++k) EnterKavelinOrders(k);
  } while (!ConfirmOrders());
}

void PlayTurn() {
  RefreshStatusFields();
  ShowIntruderRows();
  EnterOrders();
  MODULES::PaceWait(game.paceDelay);
}

void PlayGame() {
  for (;;) {
    PlayTurn();
    if (!ResolveTurn()) {
      StationLostSequence();
      break;
    }
    if (!EndOfTurnChecks()) break;
  }
  EndGame();
}

}  // namespace KAVELIN
