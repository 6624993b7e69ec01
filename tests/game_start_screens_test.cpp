/*
 * Runs the program with scripted keys and checks its opening screens, its random seed and its ways
 * out. Hooks on the scripted machine sample the screen and the clock while the program waits,
 * since those screens are gone when the run ends. The other checks read the video memory, the game
 * state and the run's result afterwards. Two exit tests skip the opening questions and set up the
 * game directly, building the templates before the game begins.
 */
#include <gtest/gtest.h>

#include "KAVELIN/game.h"
#include "console/console.h"
#include "game_start_support.h"
#include "runtime/error.h"

namespace {

using gamestart::Lines;
using gamestart::RunProgram;
using gamestart::ScriptedMachine;

// The words of the title and instruction screens, and of the two questions, are
// the golden rows' (ready_no, ready_esc); these tests check what those cannot see.

TEST(TitleScreen, ShowsItsColoursAndTheCreditsPacedBeforeTheInstructions) {
  int titleAttr = 0, creditAttr = 0, paletteEntry = 0;
  double start = -1, firstKeyRead = -1;
  uint64_t seen = 0;
  RunProgram("", 43200, [&](ScriptedMachine& machine) {
    // The hook runs after this set-up function has returned, so t is bound to the machine itself.
    // Only the first key read is kept.
    machine.onKeyRead = [&, &t = machine] {
      if (firstKeyRead < 0) firstKeyRead = t.lastTime;
    };
    machine.onClockValue = [&](double t) {
      platform::VideoMemory& v = platform::Video();
      if (start < 0) start = t;
      // Text mode with 40 columns picks out the title screen. Each change there overwrites the
      // sample, so the values from its last drawn state remain.
      if (v.mode == 0 && v.columns == 40 && v.changes != seen) {
        seen = v.changes;
        titleAttr = v.CellAt(6, 1).attr;
        creditAttr = v.CellAt(21, 3).attr;
        paletteEntry = v.palette[5];
      }
    };
  });
  EXPECT_EQ(titleAttr, 0x5F);   // 15 on 5
  EXPECT_EQ(creditAttr, 0x07);  // 7 on 0
  EXPECT_EQ(paletteEntry, 8);   // background 5 shows dark blue
  // Two pacing points of 2 s each before the questions.
  EXPECT_GT(firstKeyRead - start, 4.0);
}

TEST(InstructionScreen, AsksForSoundInItsColoursWithTheCursorShown) {
  // With no keys to read, the run stops at the sound question and leaves that screen in place for
  // the checks.
  const platform::HeadlessResult run = RunProgram("");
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
    // The x must be ignored: if it counted as the answer to the sound question, the n after it
    // could not give 0.
    const platform::HeadlessResult run = RunProgram("x" + answer);
    EXPECT_EQ(KAVELIN::game.soundSetting, setting);
    // The ready question is written over the sound question, echo included.
    const std::string question = "Are you ready to play (Y/n)?";
    EXPECT_EQ(Lines(run.screenText).at(23), std::string(24, ' ') + question + std::string(28, ' '));
    // The title tunes played whatever the answer.
    EXPECT_FALSE(run.tones.empty());
  }
}

TEST(InstructionScreen, NotReadyClearsTheScreenAndEnds) {
  for (const std::string answer : {"n", "N", "{esc}"}) {
    SCOPED_TRACE(answer);
    // The first y answers the sound question. The spare keys at the end would carry a program that
    // failed to stop into the game.
    const platform::HeadlessResult run = RunProgram("y" + answer + "yyyy");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(platform::Video().mode, 0);
    EXPECT_EQ(Lines(run.screenText), std::vector<std::string>(25, std::string(80, ' ')));
    EXPECT_EQ(KAVELIN::game.keySet, "");  // no templates: the game never began
  }
}

TEST(StartUp, TheSeedIsTheWholeSecondModulo100) {
  // The tune depends on the random seed, so comparing tunes compares seeds.
  auto tuneAt = [](double clock) {
    RunProgram("", clock);
    return KAVELIN::game.tune;
  };
  const std::string at37 = tuneAt(43237.0);
  EXPECT_EQ(tuneAt(43337.25), at37);            // 43337 mod 100 = 37
  EXPECT_EQ(tuneAt(43236.5), tuneAt(43236.0));  // half a second rounds to the even 43236
  EXPECT_EQ(tuneAt(43237.5), tuneAt(43238.0));  // and 43237.5 to 43238
  // A different second must give a different tune, or the equalities above would hold for a
  // constant one.
  EXPECT_NE(tuneAt(43238.0), at37);
}

TEST(Exits, EscInTheOrdersAndXAtTheSummaryEndInAClearTextScreen) {
  // The last two scripts give one fire order, skip two KAVELINs, confirm with y and then press x
  // or X.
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
  // Leaves yellow as the current colour, so the plain 0x07 found later must come from the exit.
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
  ScriptedMachine machine;
  machine.onClockValue = [&](double t) {
    // Clock reads outside graphics mode are passed over, so the text screen that follows neither
    // replaces the sampled row nor lengthens the measured time.
    if (platform::Video().mode != 9) return;
    if (platform::Video().changes != seen) sorryRow = gamestart::Row(10);
    seen = platform::Video().changes;
    if (firstRead < 0) firstRead = t;
    lastRead = t;
  };
  const platform::HeadlessResult run = platform::RunHeadless(
      machine,
      [&] {
        KAVELIN::ResetProgram();
        KAVELIN::BuildTemplates();
        KAVELIN::game.activePage = 0;  // the second game: drawn on page 1
        KAVELIN::game.visualPage = 1;
        KAVELIN::BeginGame();
        KAVELIN::RefreshStatusFields();
        KAVELIN::ExitWithSorry();
      },
      &SOUNDS::Player(), nullptr);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(gamestart::Cells(sorryRow, 35, 6), "SORRY!");
  EXPECT_GT(lastRead - firstRead, 5.0);
  const platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.mode, 0);
  // The game was on page 1, so finding both pages at 0 shows that the exit put them back.
  EXPECT_EQ(v.activePage, 0);
  EXPECT_EQ(v.visiblePage, 0);
  EXPECT_EQ(Lines(run.screenText), std::vector<std::string>(25, std::string(80, ' ')));
}

}  // namespace
