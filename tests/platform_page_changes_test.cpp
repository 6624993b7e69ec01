// Drawing only what changed: a page kept up to date from the changed parts alone
// is the page rendered whole, after every kind of write, in both modes; the
// rectangle of the pixels that differ between two pictures holds all of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console_support.h"
#include "platform/machine.h"
#include "platform/pc/display.h"

namespace {

using namespace console;

class PageChangesTest : public console_test::ConsoleTest {
 protected:
  // Brings the kept page up to date from what changed, and says how much was drawn.
  int Update(bool cursorOn) {
    int area = 0;
    for (const platform::PixelRect& band : changes.Look(cursorOn)) {
      platform::RenderArea(kept, band, cursorOn);
      area += band.w * band.h;
    }
    return area;
  }
  // The first pixel where the kept page and a whole rendering differ, or "".
  std::string Differs(bool cursorOn) {
    std::vector<uint32_t> whole;
    platform::RenderVisible(whole, cursorOn);
    for (size_t i = 0; i < whole.size(); ++i) {
      if (kept[i] != whole[i]) {
        return "pixel " + std::to_string(i % platform::kPixelWidth) + "," + std::to_string(i / platform::kPixelWidth);
      }
    }
    return "";
  }

  platform::PageChanges changes;
  std::vector<uint32_t> kept;
};

TEST_F(PageChangesTest, ThePageKeptFromItsChangesIsThePageRenderedWhole) {
  const struct {
    const char* what;
    std::function<void()> write;
  } steps[] = {
      {"text", [] { PrintText({std::string("HELLO")}, true); }},
      {"a cursor move", [] { MoveCursor(10, 30); }},
      {"text far apart",
       [] {
         MoveCursor(2, 70);
         PrintText({std::string("A")}, false);
         MoveCursor(24, 1);
         PrintText({std::string("B")}, false);
       }},
      {"colours and a clear",
       [] {
         SetColours(14, 1);
         ClearScreen();
       }},
      {"a scroll",
       [] {
         for (int i = 0; i < 30; ++i) PrintText({std::to_string(i)}, true);
       }},
      {"the cursor's shape", [] { MoveCursor(std::nullopt, std::nullopt, true, 0, 13); }},
      {"the cursor hidden", [] { MoveCursor(std::nullopt, std::nullopt, false); }},
      {"the cursor shown after a pending wrap",
       [] {
         MoveCursor(5, 1, true);
         PrintText({RepeatChar(80, 'x')}, false);
       }},
      {"a palette change", [] { SetPalette(1, 4); }},
      {"forty columns",
       [] {
         SetWidth(40);
         PrintText({std::string("WIDE")}, false);
       }},
      {"graphics",
       [] {
         SetScreenMode(9);
         DrawLine(10, 10, 600, 300, 14);
       }},
      {"a box and a fill",
       [] {
         DrawBox(100, 100, 200, 150, 12);
         FloodFill(150, 120, 9, 12);
       }},
      {"two dots far apart, many lines",
       [] {
         for (int y = 0; y < 340; y += 20) DrawLine(0, y, 3, y, 15);
         DrawLine(630, 340, 639, 349, 3);
       }},
      {"text in graphics",
       [] {
         MoveCursor(20, 5);
         PrintText({std::string("MODE NINE")}, false);
       }},
      {"the other page shown", [] { SetScreenMode(9, 0, 1); }},
      {"the palette in graphics", [] { SetPalette(0, 9); }},
      {"back to text",
       [] {
         SetScreenMode(0);
         PrintText({std::string("BACK")}, false);
       }},
  };
  Update(true);
  for (const auto& step : steps) {
    step.write();
    // The cursor blinks across each write: drawn, then not, then drawn again.
    for (const bool cursorOn : {true, false, true}) {
      Update(cursorOn);
      ASSERT_EQ(Differs(cursorOn), "") << "after " << step.what << ", cursor " << (cursorOn ? "on" : "off");
    }
  }
}

TEST_F(PageChangesTest, ABlinkIsTheCursorsCellAndNothingNewIsNothing) {
  PrintText({std::string("READY")}, true);
  Update(true);
  EXPECT_EQ(Update(true), 0);  // nothing new
  EXPECT_EQ(Update(false), platform::kCellWidth * platform::kCellHeight);
  EXPECT_EQ(Update(true), platform::kCellWidth * platform::kCellHeight);
  // One key echoed: its cell, with the cursor's old and new places beside it.
  PrintText({std::string("y")}, false);
  EXPECT_EQ(Update(true), 2 * platform::kCellWidth * platform::kCellHeight);
  // A write that leaves the cells as they were draws nothing.
  MoveCursor(2, 2);
  PrintText({std::string(" ")}, false);
  MoveCursor(2, 2);
  EXPECT_EQ(Update(true), 0);
  // Forgotten: all of it again.
  changes.Forget();
  EXPECT_EQ(Update(true), platform::kPixelWidth * platform::kPixelHeight);
  ASSERT_EQ(Differs(true), "");
}

TEST(ChangedRect, HoldsExactlyThePixelsThatDiffer) {
  const struct {
    std::vector<std::pair<int, int>> changed;  // x, y
    platform::PixelRect rect;
  } cases[] = {
      {{}, {0, 0, 0, 0}},
      {{{639, 5}}, {639, 5, 1, 1}},
      {{{0, 0}}, {0, 0, 1, 1}},
      {{{0, 349}, {639, 0}}, {0, 0, 640, 350}},
      {{{10, 20}, {12, 20}, {11, 30}}, {10, 20, 3, 11}},
  };
  const size_t size = static_cast<size_t>(platform::kPixelWidth) * platform::kPixelHeight;
  const std::vector<uint32_t> before(size, 0x0000aa);
  for (const auto& c : cases) {
    std::vector<uint32_t> after = before;
    for (const auto& [x, y] : c.changed) after[static_cast<size_t>(y) * platform::kPixelWidth + x] = 0xffffff;
    const platform::PixelRect r = platform::ChangedRect(after, before);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
        << c.changed.size() << " pixels changed, the first at "
        << (c.changed.empty() ? "none"
                              : std::to_string(c.changed[0].first) + "," + std::to_string(c.changed[0].second));
  }
}

}  // namespace
