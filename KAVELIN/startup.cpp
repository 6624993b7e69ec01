// Start-up and the loop of games: the title and instruction screens, the two
// questions, the board templates, the start of each game and the program's exits.
#include <cmath>
#include <string>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "platform/keeping.h"
#include "platform/pc/unicode.h"
#include "runtime/error.h"
#include "runtime/random.h"

namespace KAVELIN {

GameState game;

namespace {

// Builds a random tune of the given length into game.tune and plays it.
void PlayRandomTune(int16_t notes) { SOUNDS::TuneGenerator(2, notes, game.tune, game.tuneTempo); }

}  // namespace

void PrintAt(int row, int column, const std::string& text) {
  console::MoveCursor(row, column);
  console::PrintText({text}, false);
}

void ResetProgram() {
  console::Reset();
  SOUNDS::Reset();
  MODULES::Reset();
  runtime::SetRandomState(runtime::kRandomStart);
  game = GameState{};
}

void Main() {
  TitleScreen();
  InstructionScreen();
  PrepareGames();
  // Each game returns here when the player goes on; a loop keeps the stack flat
  // however many games are played.
  for (;;) {
    BeginGame();
    PlayGame();
  }
}

void TitleScreen() {
  // In UTF-8 here for legibility; the screen takes code page 437.
  // clang-format off
  static const char* const kTitle[] = {
      "╔══════════════════════════════════════╗",
      "║    °  .     *   .       *          * ║",
      "║ *       *  .        °         ° *    ║",
      "║   . °  .     WELCOME   .  °    *     ║",
      "║   * .   . *    TO       .   *   . *  ║",
      "║    .  .  ° . KAVELIN   *  .  ° .  .  ║",
      "║ *       .           °           *    ║",
      "║   *   3-DIMENSIONAL SPACE WAR      * ║",
      "║ *     .     *   .     °  .    ° *    ║",
      "║    °     .    .    °    *    .     * ║",
      "╚══════════════════════════════════════╝",
  };
  // clang-format on
  static const char* const kCredits[] = {
      "  KAVELIN: a sector defence game",
      "  Program, pictures and sound by",
      "  the KAVELIN team",
      "  Free to play, copy and share",
  };

  console::SetScreenMode(0);
  console::SetWidth(40);
  console::SetPalette(5, 8);  // background 5 shows as dark blue
  console::SetColours(15, 5);
  console::MoveCursor(1, 1, false);

  // 100 possible sequences: the whole second of the day, modulo 100.
  const float second = Whole(MODULES::TimeOfDay());
  runtime::SeedRandom(std::fmod(second, 100.0f));

  MODULES::PaceWait(0);
  // Each row is exactly 40 characters, so it fills its screen row without a line end.
  for (const char* row : kTitle) console::PrintText({platform::Cp437FromUtf8(row)}, false);

  PlayRandomTune(10);
  MODULES::PaceWait(2);
  console::SetColours(7, 0);
  SOUNDS::PlayMusic(game.tune);
  for (int i = 0; i < 4; ++i) PrintAt(21 + i, 1, kCredits[i]);
  PlayRandomTune(10);
  MODULES::PaceWait(2);
  console::ClearScreen();
}

void InstructionScreen() {
  static const struct {
    int row;
    const char* text;
  } kLines[] = {
      {2, "**********    3-DIMENSIONAL KAVELIN SPACEWAR    *************"},
      {4, "You are a KAVELIN (Sentry Unit) controller in a Space Station"},
      {5, "located at 8-8-8 coordinates.  You must direct your KAVELINS"},
      {6, "close enough to any intruders in your sector to destroy"},
      {7, "them.  The remote controlled warp drive KAVELINS have an"},
      {8, "effective range of 1.75 indexes.  The coordinates must be"},
      {9, "entered using the following scale."},
      {12, "       SCALE:      0 1 2 3 4 5 6 7 8 9 A B C D E F"},
      {15, "You may move your KAVELIN mines to any location in the sector"},
      {16, "by typing the coordinates.  You may destroy intruders by"},
      {17, "pressing the <*> key, instead of entering a coordinate, to"},
      {18, "detonate a KAVELIN.  The KAVELINS will report their range to"},
      {19, "each of the intruders after each move."},
      {22, "You are now a LEVEL 5 player.     You're an ACE at LEVEL 1."},
  };

  game.screenRows = 25;
  game.paceDelay = 0.25f;
  game.activePage = 1;
  game.visualPage = 0;
  game.screenWidth = 80;

  console::SetWidth(80);
  console::SetPalette(5, 8);  // the width change brought back the default palette
  console::SetColours(15, 5);
  console::ClearScreen();
  bool first = true;
  for (const auto& line : kLines) {
    if (first) {
      console::MoveCursor(line.row, 10, false);
      first = false;
    } else {
      console::MoveCursor(line.row, 10);
    }
    console::PrintText({std::string(line.text)}, true);
  }

  PlayRandomTune(15);

  console::SetColours(11, 5);
  PrintAt(24, 28, "Do you want sound");
  MODULES::AskYesNo(game.key, game.chr, game.code);
  game.soundSetting = (game.key == "N") ? 0.0f : 2.0f;

  // From the ready question on, a game closed in the middle is kept.
  platform::MarkWorthKeeping();
  PrintAt(24, 25, "Are you ready to play");
  MODULES::AskYesNo(game.key, game.chr, game.code);
  if (game.key == "N" || game.code == 27) {
    console::ClearScreen();
    EndProgram();
  }
}

void PrepareGames() {
  BuildTemplates();
  game.level = 5;
  game.turnsSinceSpawn = 1;
}

void BuildTemplates() {
  game.stationHeader = "STATION    KAVELIN: ##       KAVELIN: ##       KAVELIN: ##";
  game.coordinateLine =
      platform::Cp437FromUtf8("[8■8■8]    [  !■!■!  ]       [  !■!■!  ]       [  !■!■!  ]") + std::string(18, ' ');
  game.intruderLine = "INTRUDER ##   ##.##             ##.##             ##.##";
  game.damagedLine = "INTRUDER ##   ##.##             ##.##             ##.##    DAMAGE: ##.##";
  game.destroyedLine = "INTRUDER ##           << INTRUDER DESTROYED >>             DAMAGE: ##.##";
  game.combatLine1 = "     Intruder Moves allowed: ###    Intruders Destroyed: ### ";
  game.combatLine2 = " KAVELINS Expended: ###     EFFICIENCY: ###%           SCORE: #### ";
  game.keySet = "0123456789ABCDEF* /_\rP";
}

void BeginGame() {
  game.intruderMoves = 0;
  game.intruderSerial = 0;
  game.activeIntruders = 0;
  game.kills = 0;
  game.score = 0;
  game.expended = 0;
  game.efficiency = 0;
  game.killThisTurn = 0;
  game.stationDamage = 0;
  game.kavelinSerial = 3;
  game.nearestIntruder = 20;
  for (int k = 1; k <= 3; ++k) {
    KavelinSlot& slot = game.kavelin[k];
    slot.serial = static_cast<float>(k);
    slot.coord = {8, 8, 8};
    slot.fired = 0;
    slot.digit = {"8", "8", "8"};
  }
  for (int j = 1; j <= 4; ++j) game.intruder[j] = IntruderSlot{};
  // Intruder slots 1 to 3 only, as the game always did: slot 4's entries keep the
  // last game's ranges, which never show, since a range is read only after a
  // resolution has computed it for an occupied slot.
  for (int k = 1; k <= 3; ++k) {
    for (int j = 1; j <= 3; ++j) game.rangeTable[k][j] = 25;
  }
  UpdateAlertLevel();
  DrawStatusPanel();
}

void EndProgram() { throw runtime::ProgramEnd{}; }

void ExitToTextMode() {
  console::SetScreenMode(0);
  console::SetColours(7, 0);
  console::ClearScreen();
  EndProgram();
}

void ExitWithSorry() {
  console::ClearScreen();
  console::SetColours(15, 0);
  PrintAt(10, 35, "SORRY!");
  MODULES::PauseSeconds(5);
  console::SetScreenMode(0, 0, 0);
  console::ClearScreen();
  EndProgram();
}

}  // namespace KAVELIN
