// The end of a turn and of a game: repair, efficiency and level, ACE, the
// level limit, the station-lost announcements and the combat status.
#include <gtest/gtest.h>

#include "console/console.h"
#include "game_turn_support.h"

namespace {

using namespace gameturn;
using KAVELIN::EndOfTurnChecks;

// Every test gets its own Machine, built before SetUp runs, so StartGame has it in place. The game
// state is a global, which is why tests with a table call StartGame again, or set the fields they
// depend on, for each row.
class EndOfTurn : public testing::Test {
 protected:
  void SetUp() override { StartGame(); }
  Machine machine;
};

// The expected values agree with 100 * kills / (expended + 0.2 * moves / kills) - damage, capped
// at 99. For 2 kills, 2 expended and 10 moves that is 100 * 2 / (2 + 1), or 66.7. Above 80 the
// level drops by one, below 50 it rises by one, and the warning needs a new level above 12.
TEST_F(EndOfTurn, EfficiencyMovesTheLevel) {
  struct Case {
    float kills, expended, moves, damage, level;
    float efficiency, levelAfter;
    bool warned;
  };
  // clang-format off
  const Case cases[] = {
      {1, 1, 0, 0, 5, 99, 4, false},  // 100, capped
      {1, 1, 0, 20, 5, 80, 5, false},  // exactly 80: no change
      {1, 1, 0, 50, 5, 50, 5, false},  // exactly 50: no change
      {1, 1, 0, 51, 5, 49, 6, false},
      {2, 2, 10, 0, 5, 200.0f / 3, 5, false},  // moves weigh 0.2 each, shared by the kills
      {1, 1, 0, 0, 1, 99, 1, false},           // no better than 1
      {1, 3, 0, 0, 12, 100.0f / 3, 13, true},
      {1, 3, 0, 0, 11, 100.0f / 3, 12, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kills << " kills, damage " << c.damage << ", level " << c.level);
    StartGame();
    PlaceIntruder(1, {1, 1, 1});
    // A distance of 0 would end the game as a station hit, so the intruder is kept well away.
    game.nearestIntruder = 12;
    game.kills = c.kills;
    game.expended = c.expended;
    game.intruderMoves = c.moves;
    game.stationDamage = c.damage;
    game.level = c.level;
    // Scoring depends on this flag. The checks clear it, along with the fired flags, so that the
    // next turn starts without them.
    game.killThisTurn = 1;
    game.kavelin[2].fired = 1;
    EXPECT_TRUE(EndOfTurnChecks());
    EXPECT_FLOAT_EQ(game.efficiency, c.efficiency);
    EXPECT_EQ(game.level, c.levelAfter);
    EXPECT_EQ(game.message, c.warned ? "YOU'RE NOT DOING WELL" : "");
    EXPECT_EQ(game.killThisTurn, 0);
    EXPECT_EQ(game.kavelin[2].fired, 0);
  }
}

// 3 kills for 9 expended would score about 33 and push level 13 to 14 with a warning. Only
// killThisTurn, still 0, holds that back.
TEST_F(EndOfTurn, WithoutAKillNothingIsScored) {
  game.nearestIntruder = 12;
  game.efficiency = 42;
  game.level = 13;
  game.kills = 3;
  game.expended = 9;
  EXPECT_TRUE(EndOfTurnChecks());
  EXPECT_EQ(game.efficiency, 42);
  EXPECT_EQ(game.level, 13);
  EXPECT_EQ(game.message, "");
}

TEST_F(EndOfTurn, StationRepair) {
  struct Case {
    float repair, damage, damageAfter, repairAfter;
  };
  // Repair of 1 is kept for later turns, while 1.5 is spent at once. Spending sets the repair to 0
  // even when it exceeds the damage: 1.5 against 1 leaves no credit of 0.5. A negative repair
  // neither harms the station nor is cleared.
  const Case cases[] = {{1.5f, 1, 0, 0}, {1, 3, 3, 1}, {4, 6, 2, 0}, {-3, 6, 6, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repair);
    game.nearestIntruder = 12;
    game.stationRepair = c.repair;
    game.stationDamage = c.damage;
    EndOfTurnChecks();
    EXPECT_EQ(game.stationDamage, c.damageAfter);
    EXPECT_EQ(game.stationRepair, c.repairAfter);
  }
}

TEST_F(EndOfTurn, AceEndsTheGame) {
  for (float kills : {11.0f, 14.0f, 15.0f}) {
    SCOPED_TRACE(kills);
    StartGame();
    game.nearestIntruder = 12;
    // With as many kills as expended the efficiency is capped at 99, so level 2 falls to 1 within
    // this call, and ACE is judged on the new level.
    game.level = 2;
    game.kills = kills;
    game.expended = kills;
    game.killThisTurn = 1;
    EXPECT_FALSE(EndOfTurnChecks());
    EXPECT_EQ(game.level, 1);
    const std::string count = std::to_string(static_cast<int>(kills));
    EXPECT_EQ(Row(19, 10, 52), "  YOU HAVE ACHIEVED ACE STATUS WITH " + count + " KILLS!       ");
    EXPECT_EQ(InkOf(19, 10, 52), std::set<int>{10});
    // Comparing two booleans checks both directions: the line must appear for 11 and 14 kills and
    // must be missing for 15.
    EXPECT_EQ(Row(12, 23, 22) == "<<<  FANTASTIC !!  >>>", kills < 15);
    EXPECT_EQ(Row(18, 15, 5), "KAVEL");  // an intact station: no station-lost text
  }
}

TEST_F(EndOfTurn, AboveLevelTwentyFiveTheProgramEnds) {
  struct Case {
    float level, killThisTurn, expended;
  };
  // The first row starts at the limit and passes it within the call: 1 kill for 3 expended scores
  // 33, which raises 25 to 26. The other rows are above it already and need no kill.
  const Case cases[] = {{25, 1, 3}, {26, 0, 0}, {35, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    StartGame();
    game.nearestIntruder = 12;
    game.level = c.level;
    game.kills = 1;
    game.expended = c.expended;
    game.killThisTurn = c.killThisTurn;
    std::string sorry;
    std::set<int> ink;
    // The screen is blank again by the time ProgramEnd arrives, so the text is caught at the first
    // clock read, while it still shows. Later reads leave the copy alone because it is no longer
    // empty.
    machine.onClockRead = [&] {
      if (sorry.empty()) {
        sorry = Row(10, 35, 6);
        ink = InkOf(10, 35, 6);
      }
    };
    EXPECT_THROW(EndOfTurnChecks(), runtime::ProgramEnd);
    // The hook refers to locals of this loop pass, and the machine outlives them.
    machine.onClockRead = nullptr;
    EXPECT_EQ(sorry, "SORRY!");
    EXPECT_EQ(ink, std::set<int>{15});
    const platform::VideoMemory& v = platform::Video();
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(v.activePage, 0);
    EXPECT_EQ(v.visiblePage, 0);
    EXPECT_EQ(platform::ScreenText().find_first_not_of(" \n"), std::string::npos);
  }
  // Level 25 itself goes on.
  StartGame();
  game.nearestIntruder = 12;
  game.level = 25;
  EXPECT_TRUE(EndOfTurnChecks());
}

TEST_F(EndOfTurn, AnIntruderAtTheStationEndsTheGame) {
  game.nearestIntruder = 0;
  // Assigning nearestIntruder does not touch the alert text and colour, so they are brought up to
  // date before the checks.
  KAVELIN::UpdateAlertLevel();
  game.kavelin[1].fired = 1;
  EXPECT_FALSE(EndOfTurnChecks());
  EXPECT_EQ(Row(3, 64, 14), "_STATION HIT!_");
  EXPECT_EQ(InkOf(3, 64, 14), std::set<int>{12});
}

TEST_F(EndOfTurn, StationLostAnnouncements) {
  struct Case {
    float damage;
    std::string line;
    int colour;
  };
  // 99 is the damage a detonation on the station itself leaves. Otherwise the station is lost only
  // above 10, so 10.01 and 10 lie on either side of the limit.
  const Case cases[] = {
      {99, " <<< YOU BLEW YOURSELF UP !! >>> ", 14},
      {10.01f, " < STATION HIT !!   STATION HIT !! > ", 12},
      {10, "", 0},  // not lost: nothing at all
  };
  const std::string lifeboats = " IF YOU HURRY, YOU MIGHT ESCAPE IN ONE OF THE LIFEBOATS! ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    StartGame(2);
    game.stationDamage = c.damage;
    game.nearestIntruder = 0;
    const std::string row18 = Row(18, 15, 37);
    KAVELIN::StationLostSequence();
    const auto log = Tones();
    if (c.line.empty()) {
      EXPECT_EQ(Row(18, 15, 37), row18);
      EXPECT_TRUE(log.empty());
      continue;
    }
    EXPECT_EQ(Row(18, 15, c.line.size()), c.line);
    EXPECT_EQ(InkOf(18, 15, c.line.size()), std::set<int>{c.colour});
    EXPECT_EQ(Row(19, 10, lifeboats.size()), lifeboats);
    EXPECT_EQ(InkOf(19, 10, lifeboats.size()), std::set<int>{14});
    // The test never updates the alert itself, so the sequence has to show the hit on its own.
    EXPECT_EQ(Row(3, 64, 14), "_STATION HIT!_");
    EXPECT_EQ(log.size(), 18u);  // the two-tone alarm three times
  }
}

TEST_F(EndOfTurn, CombatStatusAndTheChoiceToGoOn) {
  struct Case {
    std::string key;
    bool exits;
  };
  const Case cases[] = {{"x", true}, {"X", true}, {"q", false}, {"{up}", false}, {"{enter}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    StartGame();
    game.intruderMoves = 12;
    game.kills = 3;
    game.expended = 4;
    game.efficiency = 55.5f;
    std::vector<std::string> rows;
    // The status rows are read at the moment the program asks for a key, because either answer
    // erases at least the prompt in row 25.
    machine.player = [&] {
      for (int r = 21; r <= 25; ++r) rows.push_back(Row(r));
      machine.Type(c.key);
    };
    if (c.exits) {
      EXPECT_THROW(KAVELIN::EndGame(), runtime::ProgramEnd);
      EXPECT_EQ(platform::Video().mode, 0);
      EXPECT_EQ(console::Foreground(), 7);
      EXPECT_EQ(platform::ScreenText().find_first_not_of(" \n"), std::string::npos);
    } else {
      KAVELIN::EndGame();
      EXPECT_EQ(Row(25), std::string(80, ' '));
    }
    // 55.5 * 3 / 15 is 11.1, which the status shows as 11.
    EXPECT_FLOAT_EQ(game.score, 55.5f * 3 / 15);
    // Exactly five rows also means the program asked for a key only once; a second request would
    // have added five more.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], std::string(29, ' ') + "  COMBAT STATUS  " + std::string(34, ' '));
    EXPECT_EQ(rows[1], std::string(4, ' ') + "     Intruder Moves allowed:  12    Intruders Destroyed:   3 " +
                           std::string(15, ' '));
    EXPECT_EQ(rows[2], std::string(80, ' '));
    EXPECT_EQ(rows[3], std::string(4, ' ') + " KAVELINS Expended:   4     EFFICIENCY:  56%           SCORE:   11 " +
                           std::string(9, ' '));
    EXPECT_EQ(rows[4], std::string(21, ' ') + "<Press any <KEY> to continue or <X>it>" + std::string(21, ' '));
    machine.player = nullptr;
  }
}

}  // namespace
