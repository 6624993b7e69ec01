#include <gtest/gtest.h>

#include "KAVELIN/game.h"
#include "console/console.h"
#include "game_start_support.h"
#include "runtime/error.h"

namespace {

using gamestart::Lines;
using gamestart::RunProgram;
using gamestart::Tap;

std::string Pad(const std::string& text, size_t width) {
  // Widths count characters; the texts here are ASCII except the frame rows.
  return text + std::string(width - text.size(), ' ');
}

std::vector<std::string> ExpectedInstructions() {
  const std::pair<int, std::string> lines[] = {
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
  std::vector<std::string> rows(25, std::string(80, ' '));
  for (const auto& [row, text] : lines) rows[row - 1] = Pad(std::string(9, ' ') + text, 80);
  return rows;
}

TEST(TitleScreen, ShowsElevenFullRowsAndTheCreditsPacedBeforeTheInstructions) {
  std::string title;
  int titleAttr = 0, creditAttr = 0, paletteEntry = 0;
  double start = -1, firstKeyRead = -1;
  uint64_t seen = 0;
  RunProgram("", 43200, [&](Tap& tap) {
    tap.onKeyRead = [&, &t = tap] {
      if (firstKeyRead < 0) firstKeyRead = t.lastTime;
    };
    tap.onClockValue = [&](double t) {
      platform::VideoMemory& v = platform::Video();
      if (start < 0) start = t;
      if (v.mode == 0 && v.columns == 40 && v.changes != seen) {
        seen = v.changes;
        title = platform::ScreenText();
        titleAttr = v.CellAt(6, 1).attr;
        creditAttr = v.CellAt(21, 3).attr;
        paletteEntry = v.palette[5];
      }
    };
  });
  const std::vector<std::string> expected = {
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
  const std::vector<std::string> rows = Lines(title);
  ASSERT_EQ(rows.size(), 25u);
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(rows[r], expected[r]) << "row " << r + 1;
  for (int r = 12; r <= 20; ++r) EXPECT_EQ(rows[r - 1], std::string(40, ' ')) << "row " << r;
  for (int r = 21; r <= 24; ++r) {
    EXPECT_NE(rows[r - 1], std::string(40, ' ')) << "credit row " << r;
    EXPECT_EQ(rows[r - 1].size(), 40u);
  }
  EXPECT_EQ(rows[24], std::string(40, ' '));
  EXPECT_EQ(titleAttr, 0x5F);   // 15 on 5
  EXPECT_EQ(creditAttr, 0x07);  // 7 on 0
  EXPECT_EQ(paletteEntry, 8);   // background 5 shows dark blue
  // Two pacing points of 2 s each before the questions.
  EXPECT_GT(firstKeyRead - start, 4.0);
}

TEST(InstructionScreen, AsksForSoundUnderTheInstructions) {
  const platform::HeadlessResult run = RunProgram("");
  std::vector<std::string> expected = ExpectedInstructions();
  expected[23] = Pad(std::string(27, ' ') + "Do you want sound (Y/n)?   ", 80);
  EXPECT_EQ(Lines(run.screenText), expected);
  EXPECT_EQ(platform::Video().CellAt(2, 10).attr, 0x5F);   // 15 on 5
  EXPECT_EQ(platform::Video().CellAt(24, 28).attr, 0x5B);  // 11 on 5
  EXPECT_EQ(platform::Video().palette[5], 8);
  EXPECT_TRUE(platform::Video().cursorVisible);
  EXPECT_FALSE(run.tones.empty());  // the title and instruction tunes
}

TEST(InstructionScreen, OnlyNTurnsSoundOff) {
  const std::pair<std::string, float> cases[] = {{"y", 2}, {"Y", 2}, {"{enter}", 2}, {"{esc}", 2}, {"n", 0}, {"N", 0}};
  for (const auto& [answer, setting] : cases) {
    SCOPED_TRACE(answer);
    const platform::HeadlessResult run = RunProgram("x" + answer);
    EXPECT_EQ(KAVELIN::game.soundSetting, setting);
    // The ready question is written over the sound question, echo included.
    std::vector<std::string> expected = ExpectedInstructions();
    expected[23] = Pad(std::string(24, ' ') + "Are you ready to play (Y/n)?   ", 80);
    EXPECT_EQ(Lines(run.screenText), expected);
    // The title tunes played whatever the answer.
    EXPECT_FALSE(run.tones.empty());
  }
}

TEST(InstructionScreen, NotReadyClearsTheScreenAndEnds) {
  for (const std::string answer : {"n", "N", "{esc}"}) {
    SCOPED_TRACE(answer);
    const platform::HeadlessResult run = RunProgram("y" + answer + "yyyy");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(platform::Video().mode, 0);
    EXPECT_EQ(Lines(run.screenText), std::vector<std::string>(25, std::string(80, ' ')));
    EXPECT_EQ(KAVELIN::game.keySet, "");  // no templates: the game never began
  }
}

TEST(StartUp, TheSeedIsTheWholeSecondModulo100) {
  auto tuneAt = [](double clock) {
    RunProgram("", clock);
    return KAVELIN::game.tune;
  };
  const std::string at37 = tuneAt(43237.0);
  EXPECT_EQ(tuneAt(43337.25), at37);  // 43337 mod 100 = 37
  EXPECT_EQ(tuneAt(43236.5), tuneAt(43236.0));  // half a second rounds to the even 43236
  EXPECT_EQ(tuneAt(43237.5), tuneAt(43238.0));  // and 43237.5 to 43238
  EXPECT_NE(tuneAt(43238.0), at37);
}

TEST(Exits, EscInTheOrdersAndXAtTheSummaryEndInAClearTextScreen) {
  for (const std::string keys : {"yy{esc}", "yy12{esc}", "yy*//yx", "yy*//yX"}) {
    SCOPED_TRACE(keys);
    const platform::HeadlessResult run = RunProgram(keys + "yyyy");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(platform::Video().mode, 0);
    EXPECT_EQ(platform::Video().columns, 80);
    EXPECT_EQ(Lines(run.screenText), std::vector<std::string>(25, std::string(80, ' ')));
    EXPECT_EQ(platform::Video().CellAt(12, 40).attr, 0x07);
  }
}

TEST(Exits, AfterTheGameHasStartedTheScreenReturnsToText) {
  KAVELIN::ResetProgram();
  KAVELIN::BuildTemplates();
  KAVELIN::game.activePage = 1;
  KAVELIN::game.visualPage = 0;
  KAVELIN::BeginGame();
  console::SetColours(14, 0);
  EXPECT_THROW(KAVELIN::ExitToTextMode(), runtime::ProgramEnd);
  const platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.mode, 0);
  EXPECT_EQ(Lines(platform::ScreenText()), std::vector<std::string>(25, std::string(80, ' ')));
  EXPECT_EQ(platform::Video().text[0].attr, 0x07);
}

TEST(Exits, SorryShowsForFiveSecondsThenText) {
  std::string sorryRow;
  double firstRead = -1, lastRead = -1;
  uint64_t seen = 0;
  const platform::HeadlessResult run = platform::RunHeadless(
      43200, {},
      [&] {
        Tap tap;
        tap.onClockValue = [&](double t) {
          if (platform::Video().mode != 9) return;
          if (platform::Video().changes != seen) sorryRow = gamestart::Row(10);
          seen = platform::Video().changes;
          if (firstRead < 0) firstRead = t;
          lastRead = t;
        };
        KAVELIN::ResetProgram();
        KAVELIN::BuildTemplates();
        KAVELIN::game.activePage = 0;  // the second game: drawn on page 1
        KAVELIN::game.visualPage = 1;
        KAVELIN::BeginGame();
        KAVELIN::RefreshStatusFields();
        KAVELIN::ExitWithSorry();
      },
      &SOUNDS::Player());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(gamestart::Cells(sorryRow, 35, 6), "SORRY!");
  EXPECT_GT(lastRead - firstRead, 5.0);
  const platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.mode, 0);
  EXPECT_EQ(v.activePage, 0);
  EXPECT_EQ(v.visiblePage, 0);
  EXPECT_EQ(Lines(run.screenText), std::vector<std::string>(25, std::string(80, ' ')));
}

}  // namespace
