// Resolution of a turn, run on a game set up by hand: blasts, replacement and
// the station, motion, arrival, station distances, ranges and impacts, and the
// order of the random draws.
#include <gtest/gtest.h>

#include <cmath>

#include "game_turn_support.h"

namespace {

using namespace gameturn;
using KAVELIN::ResolveTurn;

class Resolution : public testing::Test {
 protected:
  void SetUp() override { StartGame(); }
  Machine machine;
};

// Far corners, off the station zone and away from each other.
constexpr std::array<float, 3> kFar1{15, 15, 1}, kFar2{1, 15, 15}, kFar3{15, 1, 15};

TEST_F(Resolution, BlastDamageFollowsTheRange) {
  struct Case {
    float range;
    float damageAfter;  // after the blast and the turn's still motion (recovery 0.25 per axis)
    bool destroyed;
  };
  const Case cases[] = {
      {1.7f, 5.1f * 5.1f, true},  // one blast destroys within 1.8
      {3.0f, 3.8f * 3.8f - 0.75f, false},
      {6.8f, 0, false},  // at the edge of the blast: nothing
      {9.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    StartGame();
    PlaceIntruder(1, kFar1);
    PlaceKavelin(1, {2, 2, 2}, true);
    game.rangeTable[1][1] = c.range;
    StateWhereAxes(3, false);
    EXPECT_TRUE(ResolveTurn());
    EXPECT_FLOAT_EQ(game.intruder[1].damage, c.damageAfter);
    EXPECT_EQ(game.kills, c.destroyed ? 1 : 0);
    EXPECT_EQ(game.killThisTurn, c.destroyed ? 1 : 0);
    if (c.destroyed) {
      EXPECT_EQ(game.intruder[1].coord, (std::array<float, 3>{0, 0, 0}));
    }
    EXPECT_EQ(game.intruder[1].serial, 1);  // stays until the board shows it
    EXPECT_EQ(game.kavelin[1].serial, 4);
    EXPECT_EQ(game.expended, 1);
  }
}

// Damage of exactly 25 is a wreck for every rule: it does not move, recover or
// count towards the nearest intruder, and the board announces it.
TEST_F(Resolution, DamageOfExactlyTwentyFiveIsAWreck) {
  PlaceIntruder(1, kFar1, 21);
  PlaceKavelin(1, {2, 2, 2}, true);
  game.rangeTable[1][1] = 6.8f - 2;  // a blast of exactly 4
  StateWhereAxes(3, true);           // the draws would move a live intruder
  game.turnsSinceSpawn = 0;          // and nobody arrives
  game.spawnDelay = 5;
  ASSERT_TRUE(ResolveTurn());
  EXPECT_EQ(game.intruder[1].damage, 25);
  EXPECT_EQ(game.intruder[1].coord, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(game.intruderMoves, 0);
  EXPECT_EQ(game.nearestIntruder, 20);
  EXPECT_EQ(game.kills, 1);
  KAVELIN::ShowIntruderRows();
  EXPECT_EQ(game.intruder[1].serial, 0);
}

TEST_F(Resolution, TwoBlastsOnOneIntruderCountOneKill) {
  PlaceIntruder(1, kFar1);
  PlaceIntruder(2, kFar2);
  PlaceKavelin(1, {2, 2, 2}, true);
  PlaceKavelin(2, {3, 3, 3}, true);
  game.rangeTable[1][1] = 1;
  game.rangeTable[2][1] = 1.5f;
  game.rangeTable[1][2] = game.rangeTable[2][2] = 20;
  StateWhereAxes(3, false);
  EXPECT_TRUE(ResolveTurn());
  EXPECT_EQ(game.kills, 1);
  EXPECT_FLOAT_EQ(game.intruder[1].damage, 5.8f * 5.8f + 5.3f * 5.3f);
  EXPECT_EQ(game.expended, 2);
  EXPECT_EQ(game.kavelin[1].serial, 4);
  EXPECT_EQ(game.kavelin[2].serial, 5);
}

TEST_F(Resolution, DetonationsInTheStationZone) {
  struct Case {
    std::array<float, 3> at;
    float damageBefore;
    bool lost;
    float levelAfter;
    float damageLow, damageHigh;  // station damage after, inclusive low, exclusive high
  };
  // clang-format off
  const Case cases[] = {
      {{8, 8, 8}, 0, true, 15, 99, 99.5f},  // on the station: blown up
      {{7, 9, 8}, 0, false, 5, 4, 6},        // proximity damage of 4 to 6
      {{9, 7, 7}, 6.5f, true, 10, 10.5f, 12.5f},
      {{6, 8, 8}, 0, false, 5, 0, 0.001f},  // outside the zone: harmless
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at[0] << c.at[1] << c.at[2]);
    StartGame();
    game.stationDamage = c.damageBefore;
    game.stationRepair = 3;
    PlaceKavelin(1, c.at, true);
    PlaceKavelin(2, {2, 2, 2}, true);  // after a loss it stays where it is
    EXPECT_EQ(ResolveTurn(), !c.lost);
    EXPECT_GE(game.stationDamage, c.damageLow);
    EXPECT_LT(game.stationDamage, c.damageHigh);
    EXPECT_EQ(game.level, c.levelAfter);
    const bool zone = c.at != std::array<float, 3>{6, 8, 8};
    if (zone && c.at != std::array<float, 3>{8, 8, 8}) {
      EXPECT_EQ(game.message, "< PROXIMITY DAMAGE >");
      EXPECT_EQ(game.stationRepair, 0);
    }
    if (c.lost) {
      EXPECT_EQ(game.nearestIntruder, 0);
      EXPECT_EQ(game.kavelin[2].fired, 1);
      EXPECT_EQ(game.kavelin[2].coord, (std::array<float, 3>{2, 2, 2}));
      EXPECT_EQ(game.expended, 0);
    } else {
      EXPECT_EQ(game.expended, 2);
      EXPECT_EQ(game.kavelin[1].coord, (std::array<float, 3>{8, 8, 8}));
      EXPECT_EQ(game.kavelin[1].digit, (std::array<std::string, 3>{"8", "8", "8"}));
      EXPECT_EQ(game.kavelin[1].fired, 0);
    }
  }
}

TEST_F(Resolution, StationDamageOfExactlyTenHolds) {
  // The proximity draw returns 0, so the detonation adds exactly 4.
  for (float before : {6.0f, 6.01f}) {
    StartGame();
    game.stationDamage = before;
    PlaceKavelin(1, {7, 8, 8}, true);
    runtime::SetRandomState(StateBeforeZero());
    EXPECT_EQ(ResolveTurn(), before == 6.0f) << before;
  }
}

TEST_F(Resolution, ProximityAlarmFollowsTheSoundSetting) {
  for (float sound : {0.0f, 2.0f}) {
    StartGame(sound);
    PlaceKavelin(1, {7, 8, 8}, true);
    ResolveTurn();
    const auto log = Tones();
    ASSERT_EQ(log.empty(), sound == 0);
    if (sound > 0) {
      EXPECT_EQ(log[0].frequency, 987);  // the two-tone alarm
    }
  }
}

TEST_F(Resolution, MotionHaltsAtTheStationCoordinateOnlyNearIt) {
  for (float distance : {2.5f, 3.0f, 3.5f}) {  // halts below 3 only
    SCOPED_TRACE(distance);
    StartGame();
    KAVELIN::IntruderSlot& slot = PlaceIntruder(1, {8, 8, 12});
    slot.stationDistance = distance;
    StateWhereAxes(3, true);
    ResolveTurn();
    const auto& c = game.intruder[1].coord;
    if (distance < 3) {
      EXPECT_EQ(c[0], 8);
      EXPECT_EQ(c[1], 8);
    } else {
      EXPECT_GT(c[0], 8);  // at 8 exactly, not above it: the step stays positive
      EXPECT_GT(c[1], 8);
    }
    EXPECT_LT(c[2], 12);  // above 8: towards the station
    EXPECT_GT(c[2], 10);
    EXPECT_EQ(game.intruderMoves, 1);
  }
}

TEST_F(Resolution, DamagedIntrudersRecoverAsTheyMove) {
  // Still: 0.25 per axis.
  PlaceIntruder(1, kFar1, 10);
  StateWhereAxes(3, false);
  ResolveTurn();
  EXPECT_FLOAT_EQ(game.intruder[1].damage, 9.25f);

  // Moving away from 8 the recovery turns negative, and past 25 the intruder
  // stops and leaves at the next board display without a kill.
  StartGame();
  PlaceIntruder(1, {14, 14, 14}, 24.9f);
  float step = 0;
  FindRandomState([&] {
    KAVELIN::DrawGameParameters(game.drawBound, game.parameterTable);
    if (game.parameterTable[20] < 9) return false;
    step = 2 * runtime::NextRandom();
    return step > 0.35f;
  });
  ResolveTurn();
  EXPECT_FLOAT_EQ(game.intruder[1].damage, 24.9f - (-step + 0.25f));
  EXPECT_FLOAT_EQ(game.intruder[1].coord[0], 14 - step);
  KAVELIN::ShowIntruderRows();
  EXPECT_EQ(game.intruder[1].serial, 0);
  EXPECT_EQ(game.kills, 0);
  EXPECT_EQ(game.killThisTurn, 0);
}

TEST_F(Resolution, ArrivalOnAnEmptyBoard) {
  StartGame(2);
  game.turnsSinceSpawn = 2;
  ASSERT_TRUE(ResolveTurn());
  const KAVELIN::IntruderSlot& s = game.intruder[1];
  EXPECT_EQ(s.serial, 1);
  EXPECT_EQ(game.activeIntruders, 1);
  EXPECT_EQ(game.turnsSinceSpawn, 0);
  int onFace = 0;
  for (float v : s.coord) {
    EXPECT_EQ(v, std::nearbyint(v));
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 15);
    onFace += (v == 1 || v == 15);
  }
  EXPECT_GE(onFace, 1);
  // Two short beeps announce it, then the alert level's own sound, if any.
  const auto log = Tones();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].frequency, 2000);
  EXPECT_EQ(log[1].frequency, 32000);
  EXPECT_EQ(log[2].frequency, 2000);
  EXPECT_EQ(log[3].frequency, 32000);
}

TEST_F(Resolution, ArrivalWaits) {
  struct Case {
    int present;
    float turnsSinceSpawn, spawnDelay;
    float entry10;  // the arrival's draw of parameter entry 10; 0: any
    bool arrives;
    float turnsAfter, delayAfter;
  };
  const Case cases[] = {
      {4, 9, 0, 0, false, 9, 0},  // a full board: nothing, and the count stands still
      {2, 3, 5, 0, false, 4, 5},  // waiting for the level's delay
      {2, 6, 5, 0, true, 0, 5},
      {0, 1, 1, 0, false, 2, 5},  // an empty board needs a count above 1
      // ... or a level (5) below entry 10, once the count is past the delay.
      {0, 1, 0, 5, false, 2, 5},
      {0, 1, 0, 6, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << " present, " << c.turnsSinceSpawn << ", entry 10 " << c.entry10);
    StartGame();
    const std::array<std::array<float, 3>, 4> at{kFar1, kFar2, kFar3, std::array<float, 3>{1, 1, 15}};
    for (int j = 1; j <= c.present; ++j) PlaceIntruder(j, at[j - 1]);
    for (int k = 1; k <= 3; ++k) PlaceKavelin(k, {0, 8, 0});
    game.turnsSinceSpawn = c.turnsSinceSpawn;
    game.spawnDelay = c.spawnDelay;
    if (c.entry10 != 0) {
      ASSERT_EQ(c.present, 0);  // nobody moves, so the arrival's draw is the pass's first
      FindRandomState([&] {
        KAVELIN::DrawGameParameters(game.drawBound, game.parameterTable);
        return game.parameterTable[10] == c.entry10;
      });
    }
    ResolveTurn();
    EXPECT_EQ(game.activeIntruders, c.present + (c.arrives ? 1 : 0));
    EXPECT_EQ(game.turnsSinceSpawn, c.turnsAfter);
    EXPECT_EQ(game.spawnDelay, c.delayAfter);
  }
}

TEST_F(Resolution, NearestIntruderRoundsHalvesToEven) {
  struct Case {
    float z;
    int16_t nearest;
    float colour;
  };
  const Case cases[] = {{10.5f, 2, 12}, {11.5f, 4, 14}, {12.5f, 4, 14}, {13.4f, 5, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    StartGame();
    PlaceIntruder(1, {8, 8, c.z}).stationDistance = 2;  // halted on x and y
    PlaceIntruder(2, kFar1, 30);                        // destroyed: not measured
    for (int k = 1; k <= 3; ++k) PlaceKavelin(k, {0, 0, 15});
    StateWhereAxes(3, false);
    ResolveTurn();
    EXPECT_EQ(game.nearestIntruder, c.nearest);
    EXPECT_EQ(game.alertColour, c.colour);
    EXPECT_FLOAT_EQ(game.intruder[1].stationDistance, c.z - 8);
  }
}

TEST_F(Resolution, ImpactDetonatesAndRunsAnotherPass) {
  PlaceIntruder(1, {3, 4, 5});
  PlaceIntruder(2, kFar1);
  PlaceKavelin(1, {3, 4, 5});
  PlaceKavelin(2, {0, 0, 15});
  PlaceKavelin(3, {0, 15, 0});
  game.turnsSinceSpawn = 0;  // no arrival in either pass
  game.spawnDelay = 5;
  StateWhereAxes(6, false);
  ASSERT_TRUE(ResolveTurn());
  EXPECT_EQ(game.kills, 1);
  EXPECT_EQ(game.expended, 1);
  EXPECT_EQ(game.kavelin[1].serial, 4);
  EXPECT_EQ(game.kavelin[1].coord, (std::array<float, 3>{8, 8, 8}));
  EXPECT_EQ(game.kavelin[1].fired, 0);
  // Two passes: both intruders move in the first, only the survivor in the second.
  EXPECT_EQ(game.intruderMoves, 3);
  EXPECT_EQ(game.message, "< KAVELIN IMPACT >");
  // The ranges of the new KAVELIN at the station are those of the last pass.
  const auto& c = game.intruder[2].coord;
  EXPECT_FLOAT_EQ(game.rangeTable[1][2],
                  std::sqrt((c[0] - 8) * (c[0] - 8) + (c[1] - 8) * (c[1] - 8) + (c[2] - 8) * (c[2] - 8)));
}

// An intruder arriving in the pass that an impact cuts short is measured on
// arrival: the next pass's blast does not read the range its slot held before.
TEST_F(Resolution, ANewcomerIsNotBlastedByItsSlotsOldRange) {
  PlaceIntruder(1, {3, 4, 5});
  PlaceIntruder(2, kFar1);
  PlaceIntruder(3, kFar2);
  PlaceKavelin(1, {3, 4, 5});
  PlaceKavelin(2, {0, 0, 15});
  PlaceKavelin(3, {0, 15, 0});
  game.turnsSinceSpawn = 6;  // one arrives in the first pass, into slot 4
  game.spawnDelay = 5;
  // A state where intruder 1 stays put for the impact and the newcomer lands
  // out of the blast's reach, found with slot 4's old range far away.
  const KAVELIN::GameState start = game;
  FindRandomState([&] {
    game = start;
    for (int k = 1; k <= 3; ++k) game.rangeTable[k][4] = 25;
    ResolveTurn();
    const auto& c = game.intruder[4].coord;
    const float fromBlast = std::sqrt((c[0] - 3) * (c[0] - 3) + (c[1] - 4) * (c[1] - 4) + (c[2] - 5) * (c[2] - 5));
    const bool wanted = game.kills == 1 && game.intruderMoves == 6 && fromBlast > 9;
    game = start;
    return wanted;
  });
  for (int k = 1; k <= 3; ++k) game.rangeTable[k][4] = 0;  // as slot 4 starts the program
  ResolveTurn();
  EXPECT_EQ(game.intruder[4].serial, 4);
  EXPECT_EQ(game.intruder[4].damage, 0);
  EXPECT_EQ(game.kills, 1);
  EXPECT_EQ(game.intruderMoves, 6);  // three in each pass
}

// One pass from a known random state, the expected values worked out apart
// from the program: the draws of motion (per axis: the game parameters, then a
// step when the motion value allows), then the arrival's game parameters, the
// position draws per axis and the face draws.
TEST_F(Resolution, DrawsInTheirOrder) {
  PlaceIntruder(1, {3, 12, 8}, 5);
  game.turnsSinceSpawn = 3;
  game.spawnDelay = 2;
  runtime::SetRandomState(55434);
  ASSERT_TRUE(ResolveTurn());
  EXPECT_EQ(game.intruder[1].coord, (std::array<float, 3>{0x1.f6c5f6p+1f, 12, 0x1.3c1adap+3f}));
  EXPECT_EQ(game.intruder[1].damage, 0x1.719d44p+0f);
  EXPECT_EQ(game.stationRepair, 0x1.e0d6cep+0f);
  EXPECT_EQ(game.intruder[2].serial, 2);
  EXPECT_EQ(game.intruder[2].coord, (std::array<float, 3>{10, 1, 3}));
  EXPECT_EQ(game.drawBound, 2);
  EXPECT_EQ(runtime::RandomState(), 1983521u);
}

TEST(ParameterDraws, StayWithinTheirBounds) {
  Machine machine;
  StartGame();
  std::set<float> motion, tenth, axis, face, position;
  int far = 0;
  runtime::SetRandomState(12345);
  for (int i = 0; i < 20000; ++i) {
    KAVELIN::DrawGameParameters(game.drawBound, game.parameterTable);
    motion.insert(game.parameterTable[20]);
    tenth.insert(game.parameterTable[10]);
    EXPECT_GE(game.drawBound, 1);
    EXPECT_LE(game.drawBound, 100);
    GAMEMODS::DrawPositionParameters(game.parameterTable);
    position.insert(game.parameterTable[16]);
    GAMEMODS::DrawFaceParameters(game.parameterTable);
    axis.insert(game.parameterTable[3]);
    face.insert(game.parameterTable[4]);
    far += game.parameterTable[4] > 0;
  }
  auto range = [](float lo, float hi) {
    std::set<float> s;
    for (float v = lo; v <= hi; v += 1) s.insert(v);
    return s;
  };
  EXPECT_EQ(motion, range(-10, 10));
  EXPECT_EQ(tenth, range(1, 10));
  EXPECT_EQ(position, range(-1, 16));
  EXPECT_EQ(axis, range(1, 3));
  EXPECT_EQ(face, range(-2, 2));
  EXPECT_NEAR(far / 20000.0, 0.4, 0.02);  // the far face with probability 2/5
}

}  // namespace
