/*
 * Draws the status panel and reads it back pixel by pixel and cell by cell. The fixture resets the
 * program and sets the two page numbers that the drawing starts from; each test then calls the
 * drawing itself. Sample points check the picture, font bitmaps check the station marker, and
 * further drawing checks the clipping window and the change of page. Screen state carries over
 * from one drawing to the next within a test, which the page test relies on.
 */
#include <gtest/gtest.h>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "console/console.h"
#include "game_start_support.h"
#include "platform/machine.h"
#include "platform/pc/font.h"

namespace {

using gamestart::Cells;
using gamestart::Row;
using KAVELIN::game;

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    KAVELIN::ResetProgram();
    console::SetWidth(80);
    game.activePage = 1;  // as the instruction screen leaves them
    game.visualPage = 0;
  }
  // Reads the page on show, so the same coordinates refer to another page once a redraw has
  // switched it.
  static int At(int x, int y) {
    platform::VideoMemory& v = platform::Video();
    return v.Pixel(v.visiblePage, x, y);
  }
};

TEST_F(PanelTest, DrawsTheFramedPictureInItsColours) {
  KAVELIN::DrawStatusPanel();
  const platform::VideoMemory& v = platform::Video();
  EXPECT_EQ(v.mode, 9);
  EXPECT_EQ(v.palette[5], 8);  // the floor shows dark blue
  EXPECT_EQ(console::Foreground(), 15);
  EXPECT_EQ(console::Background(), 0);

  struct Point {
    int x, y, attr;
    const char* what;
  };
  // clang-format off
  const Point points[] = {
      {0, 0, 15, "outer frame"},        {639, 271, 15, "outer frame corner"},
      {3, 2, 15, "inner frame"},         {636, 268, 15, "inner frame corner"},
      {2, 100, 0, "gap between frames"}, {200, 1, 0, "one-pixel gap at the top"},
      {100, 100, 1, "back face"},        {300, 150, 1, "back face inside the front face"},
      {400, 40, 3, "right wall above"},  {400, 100, 3, "right wall below the front face's top"},
      {420, 180, 3, "right wall low"},   {200, 200, 5, "floor right"},
      {100, 200, 5, "floor left"},       {400, 220, 5, "floor under the lower right edge"},
      {30, 100, 0, "outside the box"},   {600, 100, 0, "legend"},
      {120, 20, 15, "back face top"},    {300, 232, 15, "front face bottom"},
      {50, 90, 15, "back face left"},    {51, 90, 15, "back face left, inner line"},
      {52, 90, 1, "inside the double line"},
  };
  // clang-format on
  for (const Point& p : points) EXPECT_EQ(At(p.x, p.y), p.attr) << p.what << " (" << p.x << "," << p.y << ")";

  // Labels and headings read back where they were printed.
  const struct {
    int row, column;
    std::string text;
    // clang-format off
  } labels[] = {
      {2, 6, "00F"},  {2, 25, "80F"},  {2, 44, "F0F"},  {3, 13, "008"},  {3, 52, "F08"},  {4, 20, "000"},
      {4, 39, "800"}, {4, 59, "F00"},  {5, 6, "04F"},   {8, 6, "08F"},   {8, 44, "F8F"},  {10, 20, "080"},
      {10, 59, "F80"}, {11, 6, "0CF"}, {14, 6, "0FF"},  {14, 44, "FFF"}, {15, 10, "0FA"}, {15, 49, "FFA"},
      {16, 14, "0F5"}, {16, 53, "FF5"}, {17, 20, "0F0"}, {17, 39, "8F0"}, {17, 59, "FF0"},
      {2, 65, "ALERT STATUS"}, {7, 66, "KAVELINS"}, {15, 66, "CONTROLLER"},
  };
  // clang-format on
  for (const auto& l : labels) {
    EXPECT_EQ(Cells(Row(l.row), l.column, static_cast<int>(l.text.size())), l.text) << l.row << "," << l.column;
    EXPECT_EQ(gamestart::InkOf(l.row, l.column, static_cast<int>(l.text.size())), std::set<int>{15});
  }

  // The station marker keeps its white glyph pixels inside the blue fill.
  const std::string marker = "<888>";
  for (int i = 0; i < 5; ++i) {
    // Text columns and rows count from 1 and a cell is 8 by 14 pixels: column 29 starts at x =
    // 224, and row 9 at y = 112.
    const int x0 = (29 + i - 1) * 8, y0 = 8 * 14;
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The highest bit of a font row is its leftmost pixel, hence 0x80 shifted right by x.
        const bool lit = platform::kFont8x14[static_cast<uint8_t>(marker[i])][y] & (0x80 >> x);
        if (lit) {
          EXPECT_EQ(At(x0 + x, y0 + y), 15);
        } else {
          EXPECT_NE(At(x0 + x, y0 + y), 15);
        }
      }
    }
  }
  // The unlit pixels were only required not to be white, which black would satisfy too. This asks
  // for blue among them.
  EXPECT_TRUE(gamestart::InkOf(9, 29, 5).count(1));
}

TEST_F(PanelTest, LaterDrawingIsClippedToTheInnerWindowButTextIsNot) {
  KAVELIN::DrawStatusPanel();
  platform::VideoMemory& v = platform::Video();
  const auto before = v.pixels[v.visiblePage];
  // The three lines stay outside the inner window: one below the picture, one along the top frame
  // and one down x = 1 over all 350 pixel rows.
  console::DrawLine(0, 300, 639, 300, 14);
  console::DrawLine(0, 0, 639, 0, 14);
  console::DrawLine(1, 0, 1, 349, 14);
  EXPECT_EQ(v.pixels[v.visiblePage], before);

  console::SetColours(7, 0);
  // Row 22 covers y = 294 to 307, so this text lands where the line at y = 300 was just cut off.
  console::MoveCursor(22, 4);
  console::PrintText({std::string("TEXT BELOW")}, false);
  EXPECT_EQ(Cells(Row(22), 4, 10), "TEXT BELOW");
}

TEST_F(PanelTest, PagesAlternateFromGameToGame) {
  platform::VideoMemory& v = platform::Video();
  KAVELIN::DrawStatusPanel();
  EXPECT_EQ(v.visiblePage, 0);
  EXPECT_EQ(v.activePage, 0);
  console::MoveCursor(23, 4);
  console::PrintText({std::string("FIRST GAME")}, false);

  KAVELIN::DrawStatusPanel();
  EXPECT_EQ(v.visiblePage, 1);
  EXPECT_EQ(v.activePage, 1);
  EXPECT_EQ(v.Pixel(0, 100, 100), 1);  // the first page kept its picture
  EXPECT_EQ(v.Pixel(1, 100, 100), 1);

  // The third drawing returns to page 0, the page that "FIRST GAME" was printed on.
  KAVELIN::DrawStatusPanel();
  EXPECT_EQ(v.visiblePage, 0);
  EXPECT_EQ(v.activePage, 0);
  // Below the frame a redraw touches nothing: the earlier game's text stays.
  EXPECT_EQ(Cells(Row(23), 4, 10), "FIRST GAME");
}

}  // namespace
