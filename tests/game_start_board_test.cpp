/*
 * Plays the program without a display on a string of typed keys, then checks the screen it leaves.
 * RunProgram returns the exit status and the screen text, while colours, pages and game fields are
 * read from globals, so they describe the latest run and must be read before another one starts.
 * One test compares the rendered page with a stored picture, or records that picture when an
 * environment variable asks for it. The last test calls BeginGame directly on a used game state to
 * separate what a new game clears from what it keeps.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KAVELIN/game.h"
#include "console/console.h"
#include "game_start_support.h"
#include "platform/machine.h"
#include "platform/pc/display.h"
#include "platform/pc/readback.h"
#include "runtime/random.h"

namespace {

using gamestart::Cells;
using gamestart::InkOf;
using gamestart::Lines;
using gamestart::RunProgram;
using KAVELIN::game;

// Fills all 80 columns, so the trailing blanks are compared too.
const std::string kHelp = "   <SPACE> no change   <ENTER> to skip   <*> to fire kavelin   <P>rint graph    ";

// The first board, as the order entry waits for KAVELIN 1's x digit.
void ExpectFirstBoard(const std::vector<std::string>& rows, const std::string& level) {
  // The rows are indexed from 0 here, so rows[2] is screen row 3. A failed ASSERT leaves only this
  // helper, which is enough to prevent indexing past the end; the calling test carries on.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(Cells(rows[2], 64, 14), "____GREEN_____");
  EXPECT_EQ(Cells(rows[4], 66, 12), "DAMAGE:  0.0");
  EXPECT_EQ(Cells(rows[7], 66, 12), "EXPENDED:  0");
  EXPECT_EQ(Cells(rows[9], 69, 9), "KILLS:  0");
  EXPECT_EQ(Cells(rows[12], 69, 8), "EFF:  0%");
  // The level field is two columns wide, so callers pass " 5" or "15".
  EXPECT_EQ(Cells(rows[15], 66, 9), "LEVEL: " + level);
  const std::string tail(18, ' ');
  EXPECT_EQ(Cells(rows[17], 4, 76), "STATION    KAVELIN:  1       KAVELIN:  2       KAVELIN:  3" + tail);
  // The block character takes several bytes in the string but one column on the screen, so the
  // width of 76 counts columns, not bytes.
  EXPECT_EQ(Cells(rows[18], 4, 76), "[8■8■8]    [  8■8■8  ]       [  8■8■8  ]       [  8■8■8  ]" + tail);
  for (int r = 21; r <= 24; ++r) EXPECT_EQ(rows[r - 1], std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(rows[24], kHelp);
}

TEST(FirstBoard, FollowsEitherWayOfSayingYes) {
  // clang-format off
  const std::pair<std::string, float> cases[] = {
      {"yy", 2}, {"y{enter}", 2}, {"{enter}Y", 2}, {"{esc}y", 2}, {"ny", 0}, {"N{enter}", 0}};
  // clang-format on
  for (const auto& [keys, sound] : cases) {
    SCOPED_TRACE(keys);
    const platform::HeadlessResult run = RunProgram(keys);
    // The keys run out while the program waits for an order, and that still counts as a normal
    // end.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(game.soundSetting, sound);
    ExpectFirstBoard(Lines(run.screenText), " 5");
    const platform::VideoMemory& v = platform::Video();
    EXPECT_EQ(v.mode, 9);
    EXPECT_EQ(v.visiblePage, 0);
    EXPECT_EQ(v.activePage, 0);
    EXPECT_EQ(v.palette[5], 8);
  }
}

TEST(FirstBoard, ShowsItsFieldsInTheirColours) {
  RunProgram("yy");
  EXPECT_EQ(InkOf(3, 64, 14), std::set<int>{10});  // all clear
  EXPECT_EQ(InkOf(5, 66, 12), std::set<int>{15});  // no damage
  EXPECT_EQ(InkOf(16, 66, 9), std::set<int>{15});
  EXPECT_EQ(InkOf(18, 4, 76), std::set<int>{15});
  EXPECT_EQ(InkOf(19, 4, 14), std::set<int>{7});
  // The row starts at column 4: the station takes 4 to 10, four blanks follow, the bracket is at
  // 15 and two more blanks bring the x digit to 18. The neighbouring checks cover 4 to 17 and 19
  // to 79, so only this cell may be highlighted.
  EXPECT_EQ(InkOf(19, 18), std::set<int>{14});  // the digit being entered
  EXPECT_EQ(InkOf(19, 19, 61), std::set<int>{7});
  EXPECT_EQ(InkOf(25, 1, 80), std::set<int>{7});
  platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.Pixel(0, 100, 100), 1);
  EXPECT_EQ(v.Pixel(0, 400, 100), 3);
  // Pixel gives the colour number before the palette is applied: 5 here, although palette entry 5
  // is set to 8.
  EXPECT_EQ(v.Pixel(0, 200, 200), 5);
  EXPECT_EQ(v.Pixel(0, 2, 100), 0);
}

// The stored picture of the first board, reviewed by hand once; every pixel of
// the visible page must match it. KAVELIN_GOLDEN_UPDATE=1 records it afresh.
const std::string kFirstBoardPicture = std::string(KAVELIN_SOURCE_DIR) + "/tests/pictures/first_board.png";

// The pixels of a stored picture as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> ReadPicture(const std::string& path, int& width, int& height) {
  png_image image{};
  // libpng's simplified reader requires a zeroed structure with the version filled in before the
  // first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Asking for RGB makes libpng convert whatever the file holds to three bytes per pixel. It has
  // to come before the buffer is sized, since PNG_IMAGE_SIZE depends on the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<uint32_t> out(bytes.size() / 3);
  // Bytes 0x12, 0x34, 0x56 become 0x123456, the same layout as the rendered pixels they are
  // compared with.
  for (size_t i = 0; i < out.size(); ++i) out[i] = bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
  return out;
}

TEST(FirstBoard, MatchesItsStoredPictureInEveryPixel) {
  ASSERT_EQ(RunProgram("ny").status, 0);
  std::string error;
  // A variable that is set but empty counts as unset. When recording, the test returns before any
  // comparison, so it passes whatever the board looks like.
  if (const char* update = std::getenv("KAVELIN_GOLDEN_UPDATE"); update != nullptr && *update != '\0') {
    ASSERT_TRUE(platform::WriteScreenshot(kFirstBoardPicture, error)) << error;
    return;
  }
  std::vector<uint32_t> actual;
  platform::RenderVisible(actual, false);
  int width = 0, height = 0;
  const std::vector<uint32_t> expected = ReadPicture(kFirstBoardPicture, width, height);
  ASSERT_FALSE(expected.empty()) << "cannot read " << kFirstBoardPicture;
  // Both buffers are indexed with the picture's width below, so a picture of another size must
  // stop the test here.
  ASSERT_EQ(width, platform::kPixelWidth);
  ASSERT_EQ(height, platform::kPixelHeight);
  // The differing pixels: how many, the first, and the box around them all.
  int count = 0, firstX = -1, firstY = -1, left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (actual[y * width + x] == expected[y * width + x]) continue;
      if (count++ == 0) firstX = x, firstY = y;
      // The box starts inside out, left at the width and right at -1, so the first differing pixel
      // sets all four sides.
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (count == 0) return;
  const std::string shot = testing::TempDir() + "first_board.actual.png";
  platform::WriteScreenshot(shot, error);
  ADD_FAILURE() << count << " pixels differ from " << kFirstBoardPicture << ", the first at (" << firstX << ","
                << firstY << "), all within (" << left << "," << top << ")-(" << right << "," << bottom
                << "); this board is in " << shot;
}

TEST(FirstBoard, TheNextGameStartsOnTheOtherPageWithoutTheInstructions) {
  // KAVELIN 1 fired on the station ends the first game; any key but X goes on.
  const platform::HeadlessResult run = RunProgram("yy*//yq");
  EXPECT_EQ(run.status, 0);
  const platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.mode, 9);
  EXPECT_EQ(v.visiblePage, 1);
  EXPECT_EQ(v.activePage, 1);
  // The game starts at level 5, and blowing up the station adds 10.
  EXPECT_EQ(game.level, 15);  // carried over, self-destruction included
  EXPECT_EQ(game.kavelinSerial, 3);
  EXPECT_EQ(game.soundSetting, 2);
  ExpectFirstBoard(Lines(run.screenText), "15");
}

TEST(BeginGame, ResetsTheGameAndKeepsWhatCarriesOver) {
  // BeginGame is called without the program around it, so the reset, the screen width and the
  // templates are prepared by hand. The reset must come before the values below, or it could wipe
  // them.
  KAVELIN::ResetProgram();
  console::SetWidth(80);
  KAVELIN::BuildTemplates();
  game.activePage = 1;
  game.visualPage = 0;
  // The state a finished game leaves.
  for (float* counter : {&game.intruderMoves, &game.intruderSerial, &game.activeIntruders, &game.kills, &game.score,
                         &game.expended, &game.efficiency, &game.killThisTurn, &game.stationDamage})
    *counter = 7;
  game.kavelinSerial = 11;
  game.nearestIntruder = 3;
  game.kavelin[2] = {9, {1, 2, 3}, 1, {"*", "*", "*"}};
  game.intruder[4] = {5, {1, 2, 3}, 30, 4, true};
  game.rangeTable[3][2] = 1.5f;
  game.rangeTable[1][4] = 2.5f;
  game.level = 4;
  game.turnsSinceSpawn = 6;
  game.spawnDelay = 2;
  game.stationRepair = 0.5f;
  game.message = "< KAVELIN IMPACT >";
  game.drawBound = 9;
  game.soundSetting = 0;
  const uint32_t random = runtime::RandomState();

  KAVELIN::BeginGame();

  for (float counter : {game.intruderMoves, game.intruderSerial, game.activeIntruders, game.kills, game.score,
                        game.expended, game.efficiency, game.killThisTurn, game.stationDamage})
    EXPECT_EQ(counter, 0);
  EXPECT_EQ(game.kavelinSerial, 3);
  // 20 is the value for no live intruder on the board.
  EXPECT_EQ(game.nearestIntruder, 20);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(game.kavelin[k].serial, k);
    EXPECT_EQ(game.kavelin[k].coord, (std::array<float, 3>{8, 8, 8}));
    EXPECT_EQ(game.kavelin[k].fired, 0);
    // 25 is far beyond 6.8, the range at which a blast stops doing damage, so a pair not yet
    // measured cannot count as a hit.
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(game.rangeTable[k][j], 25);
  }
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(game.intruder[j].serial, 0);
  // Damage of 30 left in the slot would make its next intruder a wreck on arrival, since 25 is
  // enough for that.
  EXPECT_EQ(game.intruder[4].damage, 0);
  EXPECT_FALSE(game.intruder[4].counted);
  EXPECT_EQ(game.alertColour, 10);
  EXPECT_EQ(game.alertText, "____GREEN_____");

  EXPECT_EQ(game.level, 4);
  EXPECT_EQ(game.turnsSinceSpawn, 6);
  EXPECT_EQ(game.spawnDelay, 2);
  EXPECT_EQ(game.stationRepair, 0.5f);
  EXPECT_EQ(game.message, "< KAVELIN IMPACT >");
  EXPECT_EQ(game.drawBound, 9);
  EXPECT_EQ(game.soundSetting, 0);
  // An unchanged state shows that BeginGame draws no random numbers, so the next game continues
  // the same sequence.
  EXPECT_EQ(runtime::RandomState(), random);
}

}  // namespace
