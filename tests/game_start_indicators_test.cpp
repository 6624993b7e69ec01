/*
 * Drives the alert level and the status fields through chosen game states and compares the
 * resulting text, colours, tones and messages with expected values. The alert tests set the
 * nearest distance, call the update inside a headless run, then read the shared game state and the
 * tone log. The refresh tests begin a game first and read its rows back from the screen. An update
 * depends on the level the previous call left, and a refresh on whether the previous one showed a
 * message, so the order of calls matters and each test starts from a program reset.
 */
#include <gtest/gtest.h>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "console/console.h"
#include "game_start_support.h"

namespace {

using gamestart::Cells;
using gamestart::InkOf;
using gamestart::Row;
using KAVELIN::game;

// Names the warning sound a list of queued entries makes.
std::string EffectOf(const std::vector<platform::ToneEntry>& log) {
  if (log.empty()) return "";
  // Entry count and first frequency must both match, so a sound queued twice gets no name: 12
  // entries starting at 987 give "? 12 entries from 987", which the failed comparison then prints.
  if (log.size() == 6 && log[0].frequency == 987) return "two-tone";
  if (log.size() == 564 && log[0].frequency == 2200) return "siren";
  if (log.size() == 10 && log[0].frequency == 2700) return "trill";
  return "? " + std::to_string(log.size()) + " entries from " + std::to_string(log[0].frequency);
}

struct Step {
  int16_t nearest;
  float colour;
  std::string text;
  std::string effect;
};

TEST(UpdateAlertLevel, FollowsTheNearestIntruderWithItsSounds) {
  struct Case {
    float sound;
    std::vector<Step> steps;
  };
  const std::string green = "____GREEN_____", hit = "_STATION HIT!_", red = "_____RED______", yellow = "____YELLOW____",
                    blue = "_____BLUE_____", near = "<__INTRUDER__>";
  // The steps put 1 and 2 in red, 3 and 4 in yellow, 5 to 7 in blue, and 8, 9 and 15 under the
  // intruder text, while 0, -1 and 16 all count as a hit. In the fourth case yellow sounds twice
  // because red came between. The last case has sound off: text and colour still change, but the
  // log stays empty.
  const Case cases[] = {
      {2, {{2, 12, red, "two-tone"}, {1, 12, red, "two-tone"}}},  // red sounds on every call
      {2, {{3, 14, yellow, "siren"}, {4, 14, yellow, ""}}},       // yellow only on entry
      {2, {{5, 9, blue, "trill"}, {7, 9, blue, ""}}},
      {2, {{3, 14, yellow, "siren"}, {2, 12, red, "two-tone"}, {4, 14, yellow, "siren"}}},
      {2, {{8, 15, near, ""}, {15, 15, near, ""}, {6, 9, blue, "trill"}}},
      {2, {{0, 12, hit, ""}, {16, 12, hit, ""}, {-1, 12, hit, ""}, {20, 10, green, ""}}},
      {2, {{2, 12, red, "two-tone"}, {0, 12, hit, ""}}},
      {0, {{2, 12, red, ""}, {3, 14, yellow, ""}, {5, 9, blue, ""}, {9, 15, near, ""}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    KAVELIN::ResetProgram();
    platform::RunHeadless(
        43200, {},
        [&] {
          game.soundSetting = c.sound;
          game.nearestIntruder = 20;  // every game starts at all clear
          // Settles the level at green, so that the first step counts as a change of level. The
          // log is emptied next to keep this call's tones out of step 0.
          KAVELIN::UpdateAlertLevel();
          SOUNDS::Player().TakeLog();
          for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            SCOPED_TRACE(testing::Message() << "case " << i << " step " << s << " at " << step.nearest);
            game.nearestIntruder = step.nearest;
            KAVELIN::UpdateAlertLevel();
            EXPECT_EQ(game.alertColour, step.colour);
            EXPECT_EQ(game.alertText, step.text);
            EXPECT_EQ(EffectOf(SOUNDS::Player().TakeLog()), step.effect);
          }
        },
        &SOUNDS::Player(), nullptr);
  }
}

TEST(UpdateAlertLevel, AnnouncesAnIntruderOnceAndNeverOverAWaitingMessage) {
  KAVELIN::ResetProgram();
  platform::RunHeadless(
      43200, {},
      [&] {
        game.soundSetting = 0;
        game.nearestIntruder = 5;
        KAVELIN::UpdateAlertLevel();
        game.nearestIntruder = 8;
        KAVELIN::UpdateAlertLevel();
        EXPECT_EQ(game.message, "< INTRUDER DETECTED >");

        game.message.clear();
        game.nearestIntruder = 12;  // the level holds: no new message
        KAVELIN::UpdateAlertLevel();
        EXPECT_EQ(game.message, "");

        // Leaves the intruder band so that 9 is a fresh entry. The alert text changes with it, but
        // the message already waiting must survive.
        game.nearestIntruder = 6;
        KAVELIN::UpdateAlertLevel();
        game.message = "< PROXIMITY DAMAGE >";
        game.nearestIntruder = 9;
        KAVELIN::UpdateAlertLevel();
        EXPECT_EQ(game.message, "< PROXIMITY DAMAGE >");
        EXPECT_EQ(game.alertText, "<__INTRUDER__>");
      },
      &SOUNDS::Player(), nullptr);
}

class RefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    KAVELIN::ResetProgram();
    console::SetWidth(80);
    KAVELIN::BuildTemplates();
    game.activePage = 1;
    game.visualPage = 0;
    game.level = 5;
    KAVELIN::BeginGame();
  }
};

TEST_F(RefreshTest, FillsEveryFieldOfTheFirstBoard) {
  KAVELIN::RefreshStatusFields();
  const struct {
    int row, column;
    std::string text;
    int colour;
  } fields[] = {
      {3, 64, "____GREEN_____", 10},
      {5, 66, "DAMAGE:  0.0", 15},
      {8, 66, "EXPENDED:  0", 15},
      {10, 69, "KILLS:  0", 15},
      {13, 69, "EFF:  0%", 15},
      {16, 66, "LEVEL:  5", 15},
      {18, 4, "STATION    KAVELIN:  1       KAVELIN:  2       KAVELIN:  3", 15},
      {19, 4, "[8■8■8]    [  8■8■8  ]       [  8■8■8  ]       [  8■8■8  ]" + std::string(18, ' '), 7},
      {25, 1, "   <SPACE> no change   <ENTER> to skip   <*> to fire kavelin   <P>rint graph    ", 7},
  };
  for (const auto& f : fields) {
    // Row 19 holds block characters that take several bytes each in UTF-8, so its byte count would
    // exceed the 76 cells from column 4 to 79.
    const int width = f.row == 19 ? 76 : f.row == 25 ? 80 : static_cast<int>(f.text.size());
    EXPECT_EQ(Cells(Row(f.row), f.column, width), f.text) << "row " << f.row;
    EXPECT_EQ(InkOf(f.row, f.column, width), std::set<int>{f.colour}) << "row " << f.row;
  }
  EXPECT_EQ(game.helpLine, "   <SPACE> no change   <ENTER> to skip   <*> to fire kavelin   <P>rint graph");
  EXPECT_EQ(console::Foreground(), 7);
  EXPECT_EQ(console::Background(), 0);
  EXPECT_EQ(InkOf(12, 23, 22), std::set<int>{1});  // no message: the back face is untouched
}

TEST_F(RefreshTest, ColoursTheDamageByItsUnroundedValue) {
  // 5.25 is exact in binary and shows as 5.3, so this half rounds up, not to even. Both 10 and
  // 10.04 show as 10.0, yet only the second is past the limit and turns from 14 to 12.
  const struct {
    float damage;
    std::string shown;
    int colour;
  } cases[] = {{0, " 0.0", 15}, {5.25f, " 5.3", 14}, {10, "10.0", 14}, {10.04f, "10.0", 12}, {99, "99.0", 12}};
  for (const auto& c : cases) {
    game.stationDamage = c.damage;
    KAVELIN::RefreshStatusFields();
    EXPECT_EQ(Cells(Row(5), 66, 12), "DAMAGE: " + c.shown);
    EXPECT_EQ(InkOf(5, 66, 12), std::set<int>{c.colour}) << c.damage;
  }
}

TEST_F(RefreshTest, ShowsTheStationHitAndFireOrders) {
  game.nearestIntruder = 0;
  KAVELIN::UpdateAlertLevel();
  game.kavelin[2].digit = {"*", "*", "*"};
  game.kavelin[3].digit = {"A", "F", "0"};
  // Two digits take up the blank that stands before a one-digit serial, so the field keeps its
  // width.
  game.kavelin[1].serial = 12;
  KAVELIN::RefreshStatusFields();
  EXPECT_EQ(Cells(Row(3), 64, 14), "_STATION HIT!_");
  EXPECT_EQ(InkOf(3, 64, 14), std::set<int>{12});
  EXPECT_EQ(Cells(Row(19), 4, 58), "[8■8■8]    [  8■8■8  ]       [  *■*■*  ]       [  A■F■0  ]");
  EXPECT_EQ(Cells(Row(18), 4, 22), "STATION    KAVELIN: 12");
}

TEST_F(RefreshTest, AMessageIsShownOnceThenWipedInBlue) {
  // The longest message fills the whole area, so a short wipe leaves its end.
  game.message = "<<<  FANTASTIC !!  >>>";
  KAVELIN::RefreshStatusFields();
  EXPECT_EQ(Cells(Row(12), 23, 22), "<<<  FANTASTIC !!  >>>");
  EXPECT_EQ(InkOf(12, 23, 22), std::set<int>{7});
  EXPECT_EQ(game.message, "");
  EXPECT_EQ(game.messageShown, 1);

  // A new message replaces it in the same place; the wipe shows past its end.
  game.message = "< KAVELIN IMPACT >";
  KAVELIN::RefreshStatusFields();
  EXPECT_EQ(Cells(Row(12), 23, 22), "< KAVELIN IMPACT >████");

  // Nothing waits now, but the previous call showed a message, so this refresh fills all 22 cells
  // with blocks in colour 1 and resets the flag.
  KAVELIN::RefreshStatusFields();
  EXPECT_EQ(Cells(Row(12), 23, 22), std::string("██████████████████████"));
  EXPECT_EQ(InkOf(12, 23, 22), std::set<int>{1});
  EXPECT_EQ(game.messageShown, 0);

  // With nothing shown and nothing waiting, row 12 is left alone.
  console::MoveCursor(12, 30);
  console::PrintText({std::string("Z")}, false);
  KAVELIN::RefreshStatusFields();
  EXPECT_EQ(Cells(Row(12), 30, 1), "Z");
}

}  // namespace
