// Whole games, headless from start-up: each way a game ends, the choice to
// play again, and the program's end above level 25. Scripted keys where the
// ending does not depend on the intruders; elsewhere a player that reads the
// board between keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "game_turn_support.h"

namespace {

using namespace gameturn;

// What the screen and the game showed at one combat status prompt.
struct GameEnd {
  float level, kills, stationDamage;
  std::string alert;                // row 3, column 64
  std::string message;              // row 12, columns 23 to 44
  std::string row18;                // from column 15
  std::string row19;                // from column 10
  std::vector<std::string> status;  // rows 21 to 24
  std::string serials;              // row 18 header at the start of the next game, once known
};

GameEnd Snapshot() {
  GameEnd e{
      game.level, game.kills, game.stationDamage, Row(3, 64, 14), Row(12, 23, 22), Row(18, 15, 37), Row(19, 10, 57),
      {},         ""};
  for (int r = 21; r <= 24; ++r) e.status.push_back(Row(r));
  return e;
}

// Plays through the program's key reads: the start-up answers, then a turn's
// keys from `turn` whenever order entry starts, and the key for the combat
// status from `status` at its prompt. With nothing to say it lets the run end.
class Player : public testmachine::ScriptedMachine {
 public:
  explicit Player(std::string startKeys) : start_(std::move(startKeys)) {
    onKeysNeeded = [this] { Decide(); };
  }

  std::function<std::string()> turn;
  std::function<std::string()> status;
  int turns = 0;
  std::vector<GameEnd> ends;

 private:
  void Decide() {
    if (!started_) {
      started_ = true;
      Type(start_);
    } else if (console::CursorRow() == 25) {  // the combat status prompt
      ends.push_back(Snapshot());
      if (status) Type(status());
    } else if (turn) {
      ++turns;
      Type(turn());
    }
  }
  std::string start_;
  bool started_ = false;
};

constexpr int kTurnLimit = 5000;

struct GameRun {
  platform::HeadlessResult result;
  std::vector<GameEnd> ends;
  int turns = 0;
  std::string sorry;
  std::vector<std::string> newGameHeaders;  // row 18 at the first turn of each game
};

GameRun Play(const std::string& startKeys, const std::function<std::string()>& turn,
             const std::function<std::string()>& status) {
  GameRun run;
  Player player(startKeys);
  player.turn = [&] {
    if (run.newGameHeaders.size() == player.ends.size()) {
      run.newGameHeaders.push_back(Row(18, 4, 58) + " LEVEL " + std::to_string(static_cast<int>(game.level)));
    }
    // A player that never gets anywhere gives up with Esc.
    return player.turns > kTurnLimit ? std::string("{esc}") : turn();
  };
  player.status = status;
  player.onClockRead = [&] {
    // "SORRY!" stands alone on the screen while the program pauses.
    if (run.sorry.empty() && game.level > 25 && console::CursorRow() == 10 && console::CursorColumn() == 41) {
      run.sorry = Row(10, 35, 6);
    }
  };
  run.result = testmachine::RunProgram(player);
  run.ends = player.ends;
  run.turns = player.turns;
  return run;
}

std::function<std::string()> Always(std::string keys) {
  return [keys] { return keys; };
}

// Keeps the KAVELINS in three far corners, away from the station.
std::string Hide() {
  static const char* const kCorners[] = {"FFF", "0F0", "F00"};
  std::string keys;
  for (int k = 1; k <= 3; ++k) keys += kCorners[k - 1];
  return keys + "y";
}

int CountTones(const std::vector<platform::ToneEntry>& log, int frequency) {
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [&](const auto& t) { return t.frequency == frequency; }));
}

TEST(WholeGames, SelfDestructionRaisesTheLevelUntilTheProgramEnds) {
  // Sound on. Each game fires KAVELIN 1 on the station in its first turn, until
  // the level is above 25: then an ordinary turn ends the program.
  const GameRun run = Play(
      "yY", [] { return std::string(game.level > 25 ? "{enter}{enter}{enter}y" : "*{enter}{enter}y"); }, Always("q"));
  ASSERT_EQ(run.result.status, 0);
  ASSERT_EQ(run.ends.size(), 3u);
  const float levels[] = {15, 25, 35};
  for (size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const GameEnd& e = run.ends[g];
    EXPECT_EQ(e.level, levels[g]);
    EXPECT_EQ(e.stationDamage, 99);
    EXPECT_EQ(e.alert, "_STATION HIT!_");
    EXPECT_EQ(e.row18.substr(0, 33), " <<< YOU BLEW YOURSELF UP !! >>> ");
    EXPECT_EQ(e.row19, " IF YOU HURRY, YOU MIGHT ESCAPE IN ONE OF THE LIFEBOATS! ");
    EXPECT_EQ(e.status[0].substr(29, 17), "  COMBAT STATUS  ");
    EXPECT_EQ(e.status[1].substr(4, 61), "     Intruder Moves allowed:   0    Intruders Destroyed:   0 ");
    EXPECT_EQ(e.status[3].substr(4, 67), " KAVELINS Expended:   0     EFFICIENCY:   0%           SCORE:    0 ");
  }
  // Each new game starts afresh at the level the last one left.
  ASSERT_EQ(run.newGameHeaders.size(), 4u);
  for (size_t g = 0; g < 4; ++g) {
    EXPECT_EQ(run.newGameHeaders[g],
              "STATION    KAVELIN:  1       KAVELIN:  2       KAVELIN:  3 LEVEL " + std::to_string(5 + 10 * g));
  }
  // The fourth game ends the program at the end of its first turn.
  EXPECT_EQ(run.sorry, "SORRY!");
  EXPECT_EQ(platform::Video().mode, 0);
  EXPECT_EQ(run.result.screenText.find_first_not_of(" \n"), std::string::npos);
  // Three games, each with the two-tone alarm three times.
  EXPECT_EQ(CountTones(run.result.tones, 987), 27);
  EXPECT_EQ(CountTones(run.result.tones, 329), 27);
}

TEST(WholeGames, ProximityDamageLosesTheStation) {
  // Each KAVELIN moves to x = 7 and fires from 7-8-8 (sound off).
  const GameRun run = Play("nY", Always("7*7*7*y"), Always("x"));
  ASSERT_EQ(run.ends.size(), 1u);
  const GameEnd& e = run.ends[0];
  EXPECT_EQ(e.level, 10);
  EXPECT_GT(e.stationDamage, 10);
  EXPECT_LT(e.stationDamage, 18);
  EXPECT_EQ(e.message.substr(0, 20), "< PROXIMITY DAMAGE >");
  EXPECT_EQ(e.row18, " < STATION HIT !!   STATION HIT !! > ");
  EXPECT_EQ(e.alert, "_STATION HIT!_");
  EXPECT_EQ(platform::Video().mode, 0);  // X at the prompt: back to text mode
}

TEST(WholeGames, HuntingDownElevenIntrudersMakesAnAce) {
  const GameRun run = Play("nY", Hunt, [] { return std::string("x"); });
  ASSERT_EQ(run.ends.size(), 1u) << run.turns << " turns";
  const GameEnd& e = run.ends[0];
  EXPECT_EQ(e.level, 1);
  EXPECT_GT(e.kills, 10);
  const std::string count = std::to_string(static_cast<int>(e.kills));
  EXPECT_EQ(e.row19.substr(0, 36 + count.size() + 14),
            "  YOU HAVE ACHIEVED ACE STATUS WITH " + count + " KILLS!       ");
  EXPECT_EQ(e.message == "<<<  FANTASTIC !!  >>>", e.kills < 15);
  EXPECT_EQ(e.row18.substr(0, 9), "KAVELIN: ");  // no station-lost text
}

TEST(WholeGames, AnIntruderReachesTheStation) {
  const GameRun run = Play("nY", Hide, [] { return std::string("x"); });
  ASSERT_GE(run.ends.size(), 1u) << run.turns << " turns";
  const GameEnd& e = run.ends[0];
  EXPECT_EQ(e.alert, "_STATION HIT!_");
  EXPECT_LE(e.stationDamage, 10);
  EXPECT_EQ(e.level, 5);
  EXPECT_EQ(e.row18.substr(0, 9), "KAVELIN: ");  // no station-lost text
}

}  // namespace
