// The turn: order entry key by key, the confirmation, Esc, the fire order and
// the printed chart from the entry, and the intruder rows of the board.
#include <gtest/gtest.h>

#include "console/console.h"
#include "game_turn_support.h"
#include "platform/memory_printer.h"

namespace {

using namespace gameturn;

std::string DigitsOf() {
  std::string s;
  for (int k = 1; k <= 3; ++k) {
    for (const std::string& d : game.kavelin[k].digit) s += d;
  }
  return s;
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Row 19 from column 4 to 79, as the screen shows it.
std::string CoordinateRow(const char* station, const char* k1, const char* k2, const char* k3) {
  return std::string("[") + station + "]    [  " + k1 + "  ]       [  " + k2 + "  ]       [  " + k3 + "  ]" +
         std::string(18, ' ');
}

TEST(OrderEntry, KeysSetSkipFireAndPrint) {
  struct Case {
    std::string keys;
    std::array<std::array<float, 3>, 3> coords;
    std::array<float, 3> fired;
    std::string digits;
  };
  const Case cases[] = {
      {"123456789y", {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, {0, 0, 0}, "123456789"},
      // Letters in either case; Enter, "/" and "_" skip the rest of a KAVELIN; a blank keeps one axis.
      {"a{enter}/ c_y", {{{10, 8, 8}, {8, 8, 8}, {8, 12, 8}}}, {0, 0, 0}, "A888888C8"},
      // Keys outside the set are ignored; other control keys and extended keys skip.
      {"x!G1{tab}{up}{f1}y", {{{1, 8, 8}, {8, 8, 8}, {8, 8, 8}}}, {0, 0, 0}, "188888888"},
      {"9{bs}DEF{left}Y", {{{9, 8, 8}, {13, 14, 15}, {8, 8, 8}}}, {0, 0, 0}, "988DEF888"},
      // A fire order keeps the digits typed before it and moves on to the next KAVELIN.
      {"{enter}3*{enter}y", {{{8, 8, 8}, {3, 8, 8}, {8, 8, 8}}}, {0, 1, 0}, "888***888"},
      {"**9*y", {{{8, 8, 8}, {8, 8, 8}, {9, 8, 8}}}, {1, 1, 1}, "*********"},
      // "P" prints the chart and leaves the axis as it was.
      {"1p2{enter}{enter}y", {{{1, 8, 2}, {8, 8, 8}, {8, 8, 8}}}, {0, 0, 0}, "182888888"},
      // N withdraws every fire order but keeps the coordinates; the entry starts again.
      {"5*{enter}{enter}n{enter}{enter}{enter}y", {{{5, 8, 8}, {8, 8, 8}, {8, 8, 8}}}, {0, 0, 0}, "588888888"},
      // Esc starts the entry again as well, fire orders kept but no longer shown.
      {"5*{enter}{enter}{esc}{enter}{enter}{enter}y", {{{5, 8, 8}, {8, 8, 8}, {8, 8, 8}}}, {1, 0, 0}, "588888888"},
      // Enter confirms like Y; keys other than Y, N, Enter and Esc are ignored.
      {"{enter}{enter}{enter}q1{enter}", {{{8, 8, 8}, {8, 8, 8}, {8, 8, 8}}}, {0, 0, 0}, "888888888"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Machine machine;
    platform::MemoryPrinter printer;
    platform::SetPrinter(&printer);
    StartGame();
    machine.Type(c.keys);
    KAVELIN::EnterOrders();
    EXPECT_TRUE(machine.keys.empty());
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(game.kavelin[k].coord, c.coords[k - 1]) << "KAVELIN " << k;
      EXPECT_EQ(game.kavelin[k].fired, c.fired[k - 1]) << "KAVELIN " << k;
    }
    EXPECT_EQ(DigitsOf(), c.digits);
    EXPECT_EQ(!printer.bytes.empty(), c.keys.starts_with("1p"));
    platform::SetPrinter(nullptr);
  }
}

TEST(OrderEntry, EachAxisIsAskedInItsColumn) {
  Machine machine;
  StartGame();
  machine.Type("123456789y");
  std::vector<int> columns;
  std::vector<std::string> shown;
  machine.onKeyRead = [&] {
    const platform::VideoMemory& v = platform::Video();
    if (columns.size() == 9) return;
    EXPECT_EQ(v.cursorRow, 19);
    EXPECT_TRUE(v.cursorVisible);
    EXPECT_EQ(v.cursorStart, 5);
    EXPECT_EQ(v.cursorStop, 7);
    // The cursor rests just right of the digit being asked, shown in yellow.
    const int column = v.cursorColumn - 1;
    columns.push_back(column);
    shown.push_back(Row(19, column, 1));
    EXPECT_EQ(InkOf(19, column), std::set<int>{14});
  };
  KAVELIN::EnterOrders();
  EXPECT_EQ(columns, (std::vector<int>{18, 20, 22, 36, 38, 40, 54, 56, 58}));
  // Each axis shows the digit it had when it was asked: typed digits land on earlier axes.
  EXPECT_EQ(shown, (std::vector<std::string>(9, "8")));
  EXPECT_EQ(Row(19, 4, 76), CoordinateRow("8■8■8", "1■2■3", "4■5■6", "7■8■9"));
}

TEST(OrderEntry, FireShowsInRedAtTheKavelinsColumn) {
  Machine machine;
  StartGame();
  machine.Type("{enter}3*{enter}y");
  std::string fire;
  std::set<int> ink;
  machine.onClockRead = [&] {
    if (game.kavelin[2].fired == 1 && fire.empty()) {
      fire = Row(19, 38, 5);
      ink = InkOf(19, 38, 5);
    }
  };
  KAVELIN::EnterOrders();
  EXPECT_EQ(fire, "FIRE!");
  EXPECT_EQ(ink, std::set<int>{12});
}

TEST(OrderEntry, ConfirmationPromptAndItsErasure) {
  Machine machine;
  StartGame();
  machine.Type("{enter}{enter}{enter}");
  std::string prompt;
  std::set<int> ink;
  machine.player = [&] {
    prompt = Row(19, 63, 17);
    ink = InkOf(19, 64, 5);
    machine.Type("y");
  };
  KAVELIN::EnterOrders();
  EXPECT_EQ(prompt, " VALID (Y/n)?    ");
  EXPECT_EQ(ink, std::set<int>{15});
  EXPECT_EQ(Row(19, 4, 76), CoordinateRow("8■8■8", "8■8■8", "8■8■8", "8■8■8"));
}

TEST(OrderEntry, EscEndsTheProgramInTextMode) {
  for (const char* keys : {"{esc}", "12{esc}", "{enter}{enter}9{esc}"}) {
    SCOPED_TRACE(keys);
    Machine machine;
    StartGame();
    machine.Type(keys);
    EXPECT_THROW(KAVELIN::EnterOrders(), runtime::ProgramEnd);
    EXPECT_EQ(platform::Video().mode, 0);
    EXPECT_EQ(console::Foreground(), 7);
    EXPECT_EQ(console::Background(), 0);
    EXPECT_EQ(platform::ScreenText().find_first_not_of(" \n"), std::string::npos);
  }
}

TEST(IntruderRows, ShowDestroyedDamagedAndPlainIntruders) {
  for (float sound : {0.0f, 2.0f}) {
    SCOPED_TRACE(sound);
    Machine machine;
    StartGame(sound);
    PlaceIntruder(1, {0, 0, 0}, 30);
    PlaceIntruder(2, {1, 2, 3}, 12.5f);
    PlaceIntruder(3, {4, 5, 6});
    for (int k = 1; k <= 3; ++k) {
      game.rangeTable[k][2] = 1.5f * k;
      game.rangeTable[k][3] = 2.0f + k;
    }
    game.rangeTable[3][2] = 10;
    KAVELIN::ShowIntruderRows();
    EXPECT_EQ(Row(21), Padded("   INTRUDER  1           << INTRUDER DESTROYED >>             DAMAGE: 30.00"));
    EXPECT_EQ(Row(22), Padded("   INTRUDER  2    1.50              3.00             10.00    DAMAGE: 12.50"));
    EXPECT_EQ(Row(23), Padded("   INTRUDER  3    3.00              4.00              5.00"));
    EXPECT_EQ(Row(24), Padded(""));
    EXPECT_EQ(InkOf(21, 4, 77), std::set<int>{14});
    EXPECT_EQ(game.intruder[1].serial, 0);  // shown once, then freed
    EXPECT_EQ(game.intruder[1].damage, 0);
    EXPECT_EQ(game.activeIntruders, 2);
    // The destruction siren, then the damage chirp, only with sound on.
    const auto log = Tones();
    if (sound == 0) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.front().frequency, 2150);
      EXPECT_EQ(log.back().frequency, 2200);
    }

    // A new intruder in the freed slot and a damage fallen to 0 or below: the
    // rows show the plain line only, with nothing of the longer rows before them.
    PlaceIntruder(1, {9, 9, 9});
    game.intruder[2].damage = -0.5f;
    KAVELIN::ShowIntruderRows();
    EXPECT_EQ(Row(21), Padded("   INTRUDER  4   25.00             25.00             25.00"));
    EXPECT_EQ(Row(22), Padded("   INTRUDER  2    1.50              3.00             10.00"));
  }
}

}  // namespace
