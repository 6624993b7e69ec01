// Drawing in mode 9, checked on pixels: the window and its outline, clipping,
// lines, boxes and flood fill.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console_support.h"
#include "platform/machine.h"

namespace {

using console_test::ErrorOf;
using console_test::PixelAt;
using namespace console;

class GraphicsTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    SetScreenMode(9);
  }
};

// Pixels of the active page in a colour.
long CountColour(int colour) {
  const auto& v = platform::Video();
  long n = 0;
  for (uint8_t p : v.pixels[v.activePage]) n += p == colour;
  return n;
}

TEST_F(GraphicsTest, WindowIsFilledAndOutlinedOutsideItself) {
  SetGraphicsWindow(1, 1, 638, 270, 0, 15);
  SetGraphicsWindow(4, 3, 635, 267, 0, 15);
  // The outer outline at (0,0)-(639,271), the inner one at (3,2)-(636,268).
  for (auto [x, y] : {std::pair{0, 0}, {639, 271}, {0, 150}, {639, 150}, {320, 271}, {3, 2}, {636, 268}, {320, 2}})
    EXPECT_EQ(PixelAt(x, y), 15) << x << "," << y;
  // The gap between them and the inside are black; nothing below row 271 changed.
  for (auto [x, y] : {std::pair{2, 100}, {1, 100}, {320, 1}, {637, 100}, {320, 270}, {320, 100}, {320, 272}})
    EXPECT_EQ(PixelAt(x, y), 0) << x << "," << y;
  EXPECT_EQ(CountColour(15), 2L * (640 + 272) - 4 + 2L * (634 + 267) - 4);
}

TEST_F(GraphicsTest, DrawingOutsideTheWindowIsDropped) {
  SetGraphicsWindow(4, 3, 635, 267, 0, 15);
  const long white = CountColour(15);
  DrawLine(0, 300, 639, 300, 12);
  DrawLine(0, 0, 639, 0, 12);
  DrawBox(-50, -50, 700, 400, 12);
  EXPECT_EQ(CountColour(12), 0);
  EXPECT_EQ(CountColour(15), white);
  // A line crossing the window keeps only its inside part.
  DrawLine(0, 100, 639, 100, 12);
  EXPECT_EQ(CountColour(12), 632);
  EXPECT_EQ(PixelAt(3, 100), 15);
  EXPECT_EQ(PixelAt(4, 100), 12);
  EXPECT_EQ(PixelAt(636, 100), 15);
}

TEST_F(GraphicsTest, LinesIncludeBothEndPoints) {
  DrawLine(10, 10, 10, 10, 3);
  EXPECT_EQ(CountColour(3), 1);
  DrawLine(20, 20, 30, 25, 4);
  EXPECT_EQ(PixelAt(20, 20), 4);
  EXPECT_EQ(PixelAt(30, 25), 4);
  EXPECT_EQ(CountColour(4), 11);  // one pixel per column of a shallow line
  DrawLine(60, 70, 50, 40, 5);    // drawn backwards and steep
  EXPECT_EQ(PixelAt(60, 70), 5);
  EXPECT_EQ(PixelAt(50, 40), 5);
  EXPECT_EQ(CountColour(5), 31);
  // Each step moves at most one pixel in each direction.
  for (int y = 40; y <= 70; ++y) {
    int inRow = 0;
    for (int x = 49; x <= 61; ++x) inRow += PixelAt(x, y) == 5;
    EXPECT_EQ(inRow, 1) << y;
  }
}

TEST_F(GraphicsTest, BoxIsTheOutlineOfItsCorners) {
  DrawBox(100, 50, 110, 60, 6);
  EXPECT_EQ(CountColour(6), 40);
  for (auto [x, y] : {std::pair{100, 50}, {110, 50}, {110, 60}, {100, 60}, {105, 50}, {100, 55}})
    EXPECT_EQ(PixelAt(x, y), 6);
  EXPECT_EQ(PixelAt(105, 55), 0);
}

TEST_F(GraphicsTest, FloodFillStopsAtTheBorderAndThePaintColour) {
  DrawBox(50, 20, 100, 60, 15);
  FloodFill(55, 25, 1, 15);
  EXPECT_EQ(PixelAt(75, 40), 1);
  EXPECT_EQ(PixelAt(51, 59), 1);
  EXPECT_EQ(PixelAt(49, 40), 0);
  EXPECT_EQ(CountColour(1), 49L * 39);
  // A wall in the paint colour bounds a fill too; other colours are crossed.
  DrawLine(200, 0, 200, 349, 2);
  DrawLine(300, 100, 400, 100, 9);
  FloodFill(250, 100, 2, 15);
  EXPECT_EQ(PixelAt(199, 100), 0);
  EXPECT_EQ(PixelAt(350, 100), 2);
  EXPECT_EQ(PixelAt(639, 349), 2);
  EXPECT_EQ(PixelAt(75, 40), 1);
  // Starting on the border or on the paint colour paints nothing.
  const long painted = CountColour(2);
  FloodFill(250, 100, 2, 15);
  FloodFill(50, 20, 2, 15);
  EXPECT_EQ(CountColour(2), painted);
}

TEST_F(GraphicsTest, FloodFillStaysInsideTheWindowAndCoversItWhole) {
  SetGraphicsWindow(4, 3, 635, 267, 0, 15);
  DrawBox(50, 20, 356, 190, 15);
  FloodFill(10, 10, 3, 15);  // around the box, the whole rest of the window
  EXPECT_EQ(PixelAt(635, 267), 3);
  EXPECT_EQ(PixelAt(4, 3), 3);
  EXPECT_EQ(PixelAt(100, 100), 0);
  EXPECT_EQ(PixelAt(2, 100), 0);
  EXPECT_EQ(PixelAt(320, 300), 0);
  EXPECT_EQ(CountColour(3), 632L * 265 - 307L * 171);
  // A start outside the window does nothing.
  FloodFill(320, 300, 4, 15);
  EXPECT_EQ(CountColour(4), 0);
}

TEST_F(GraphicsTest, FloodFillOfAMazeNeedsNoRecursion) {
  // Serpentine walls make the longest possible path through the page.
  for (int y = 2; y < 349; y += 2) {
    if ((y / 2) % 2)
      DrawLine(0, y, 638, y, 15);
    else
      DrawLine(1, y, 639, y, 15);
  }
  FloodFill(0, 0, 6, 15);
  EXPECT_EQ(PixelAt(0, 347), 6);
  EXPECT_EQ(CountColour(15) + CountColour(6), 640L * 350);
}

TEST_F(GraphicsTest, WindowCornersMustLieOnTheScreen) {
  EXPECT_EQ(ErrorOf([] { SetGraphicsWindow(-1, 0, 10, 10, 0, 15); }), 5);
  EXPECT_EQ(ErrorOf([] { SetGraphicsWindow(0, 0, 640, 10, 0, 15); }), 5);
  EXPECT_EQ(ErrorOf([] { SetGraphicsWindow(0, 0, 10, 10, 16, 15); }), 5);
  EXPECT_EQ(ErrorOf([] { DrawLine(0, 0, 40000, 0, 1); }), 5);
  EXPECT_EQ(ErrorOf([] { FloodFill(0, 0, 1, 16); }), 5);
  // The whole page as the window: its outline falls off the page, harmlessly.
  SetGraphicsWindow(639, 349, 0, 0, 7, 15);
  EXPECT_EQ(CountColour(7), 640L * 350);
}

}  // namespace
