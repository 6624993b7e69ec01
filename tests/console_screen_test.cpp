// The text screen: placement, pending wrap, line ends, scrolling, modes, pages,
// palette and the range checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"
#include "platform/machine.h"
#include "platform/pc/font.h"
#include "platform/pc/readback.h"

namespace {

using console_test::ConsoleTest;
using console_test::ErrorOf;
using console_test::PixelAt;
using console_test::RowText;
using namespace console;

// Returns a reference, so an expectation after another console call reads the new state and not an
// earlier copy.
platform::VideoMemory& V() { return platform::Video(); }

// Pixels not in colour 0 in a text cell of the active page.
int Ink(int row, int column) {
  int n = 0;
  for (int y = 0; y < 14; ++y) {
    // Rows and columns count from 1 and pixels from 0: cell (22, 1) covers x 0 to 7 and y 294 to
    // 307. A glyph drawn in colour 0 counts as no ink.
    for (int x = 0; x < 8; ++x) n += PixelAt((column - 1) * 8 + x, (row - 1) * 14 + y) != 0;
  }
  return n;
}

// Without a line end the cursor stays right behind the text, which is what lets the tests look at
// a pending wrap.
void Print(const std::string& s, bool lineEnd = false) { PrintText({s}, lineEnd); }

// Rows 1 to 25 each start with their own letter.
void MarkRows() {
  // Row 1 gets 'A', row 24 'X' and row 25 'Y', so after a scroll the first letter of a row tells
  // where it came from. The cursor is left on row 25, so callers place it themselves before
  // printing.
  for (int r = 1; r <= 25; ++r) {
    MoveCursor(r, 1);
    Print(std::string(1, static_cast<char>('A' + r - 1)));
  }
}

using ScreenTest = ConsoleTest;

TEST_F(ScreenTest, ProgramStartIsEightyColumnTextInGreyOnBlack) {
  // Mode and colours are moved off their defaults first; otherwise the checks would pass on what
  // SetUp left behind, even if Reset did nothing.
  SetScreenMode(9);
  SetColours(12, 3);
  Reset();
  EXPECT_EQ(V().mode, 0);
  EXPECT_EQ(ScreenWidth(), 80);
  EXPECT_EQ(V().palette, platform::DefaultPalette());
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(Foreground(), 7);
  EXPECT_EQ(Background(), 0);
  EXPECT_EQ(AttributeUnderCursor(), 0x07);
}

TEST_F(ScreenTest, FortyCharacterRowsAtWidthFortyFillElevenRowsExactly) {
  SetWidth(40);
  // Each string fills its row exactly and leaves the wrap pending; the next string's first
  // character resolves it. A wrap made at once would put the cursor on row 12 after the last one.
  for (int i = 0; i < 11; ++i) Print(std::string(40, static_cast<char>('a' + i)));
  for (int r = 1; r <= 11; ++r) EXPECT_EQ(RowText(r), std::string(40, static_cast<char>('a' + r - 1))) << r;
  EXPECT_EQ(RowText(12), std::string(40, ' '));
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(CursorColumn(), 41);  // pending wrap
}

TEST_F(ScreenTest, FillingRowTwentyFiveNeverScrolls) {
  MarkRows();
  MoveCursor(25, 1);
  // The 80th blank lands in the last column and the cursor reports column 81. Wrapping right there
  // would scroll the screen and shift the letters. The later MoveCursor drops the pending wrap, so
  // "x" lands exactly at row 3, column 7.
  Print(std::string(80, ' '));
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(RowText(r)[0], 'A' + r - 1) << r;
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 81);
  MoveCursor(3, 7);
  Print("x");
  EXPECT_EQ(RowText(3).substr(6, 1), "x");
  EXPECT_EQ(CursorColumn(), 8);
}

TEST_F(ScreenTest, PendingWrapResolvesOnTheNextCharacterOrLineEnd) {
  MoveCursor(22, 75);
  Print("123456");  // ends in the last column
  EXPECT_EQ(CursorColumn(), 81);
  // A line end in pending wrap goes down one row in all, from 22 to 23; wrapping first and then
  // ending the line would give 24.
  PrintText({}, true);
  EXPECT_EQ(CursorRow(), 23);
  EXPECT_EQ(CursorColumn(), 1);

  MoveCursor(5, 80);
  Print("y");
  Print("z");  // the wrap happens before z is written
  EXPECT_EQ(RowText(5)[79], 'y');
  EXPECT_EQ(RowText(6)[0], 'z');
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorColumn(), 2);
}

TEST_F(ScreenTest, ItemsAreMeasuredWholeAndNumbersPrintPlain) {
  MoveCursor(2, 1);
  // The empty string adds nothing, 12 prints as " 12 " with its sign position and trailing blank,
  // and the last item takes 6 columns: 4 + 6 = 10, so the cursor stands in column 11.
  PrintText({std::string(), 12.0f, std::string("KILLS!")}, false);
  EXPECT_EQ(RowText(2).substr(0, 11), " 12 KILLS! ");
  EXPECT_EQ(CursorColumn(), 11);

  // Too long for the rest of the row: starts the next row.
  MoveCursor(4, 76);
  // Six characters from column 76 would need column 81, so the whole item moves down and the end
  // of row 4 stays blank.
  Print("ABCDEF");
  EXPECT_EQ(RowText(4).substr(75), "     ");
  EXPECT_EQ(RowText(5).substr(0, 6), "ABCDEF");
  // Longer than a whole row from column 1: continues character by character.
  MoveCursor(7, 1);
  Print(std::string(85, 'q'));
  EXPECT_EQ(RowText(7), std::string(80, 'q'));
  EXPECT_EQ(RowText(8).substr(0, 6), "qqqqq ");
  // An empty item makes no line end, even in pending wrap.
  MoveCursor(10, 80);
  Print("e");
  PrintText({std::string()}, false);
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(CursorColumn(), 81);
}

TEST_F(ScreenTest, LineEndsScrollTheTextViewport) {
  // A background other than black shows that the row freed by a scroll takes the current colours:
  // 1 * 16 + 7 = 0x17.
  SetColours(7, 1);
  MarkRows();
  // Row 24 is the bottom of the viewport: rows 1 to 24 scroll, row 25 stays.
  MoveCursor(24, 1);
  // "last" overwrites the 'X' of row 24, then the line end moves it up to row 23.
  PrintText({std::string("last")}, true);
  EXPECT_EQ(RowText(1)[0], 'B');
  EXPECT_EQ(RowText(23).substr(0, 4), "last");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(V().CellAt(24, 1).attr, 0x17);
  EXPECT_EQ(RowText(25)[0], 'Y');
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);

  // A line end on row 25 below the viewport scrolls rows 1 to 24 as well.
  MoveCursor(25, 1);
  PrintText({}, true);
  EXPECT_EQ(RowText(1)[0], 'C');
  EXPECT_EQ(RowText(25)[0], 'Y');
  EXPECT_EQ(CursorRow(), 24);

  // The whole screen scrolls once the viewport is reset.
  ResetTextViewport();
  // Resetting the viewport also homes the cursor, so it has to be placed on row 25 again before
  // the line end.
  EXPECT_EQ(CursorRow(), 1);
  MoveCursor(25, 1);
  PrintText({}, true);
  EXPECT_EQ(RowText(24)[0], 'Y');
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScreenTest, ModeNineScrollsThePixelRowsOfTheActivePage) {
  // Text goes to page 1 while page 0 is shown, so the scroll has to work on the active page and
  // not the visible one.
  SetScreenMode(9, 1, 0);
  ResetTextViewport();
  SetColours(10, 0);
  MoveCursor(1, 1);
  Print("top");
  MoveCursor(25, 1);
  PrintText({std::string("bottom")}, true);
  // Page 1 is made visible before the screen is read back as text. Each row there is 80 characters
  // and a newline, so row 24 starts at 23 * 81.
  SetScreenMode(9, 1, 1);
  EXPECT_EQ(RowText(1), std::string(80, ' '));  // no text cells in mode 9
  const std::string text = platform::ScreenText();
  EXPECT_EQ(text.substr(0, 81), std::string(80, ' ') + "\n");  // "top" scrolled away
  EXPECT_EQ(text.substr(23 * 81, 7), "bottom ");
  EXPECT_EQ(text.substr(24 * 81), std::string(80, ' ') + "\n");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScreenTest, WidthAndModeChangesReinitialiseTheScreen) {
  // The palette change is there to be undone: the width change must bring back the default palette
  // as well as a blank screen.
  SetPalette(5, 8);
  SetColours(15, 5);
  Print("hello");
  SetWidth(40);
  EXPECT_EQ(ScreenWidth(), 40);
  EXPECT_EQ(RowText(1), std::string(40, ' '));
  EXPECT_EQ(V().palette, platform::DefaultPalette());
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(ErrorOf([] { MoveCursor(25, 40); }), 0);  // row 25 is reachable
  EXPECT_EQ(ErrorOf([] { MoveCursor(25, 41); }), 5);

  SetScreenMode(9, 1, 0);
  EXPECT_EQ(V().mode, 9);
  EXPECT_EQ(ScreenWidth(), 80);
  EXPECT_EQ(V().activePage, 1);
  EXPECT_EQ(V().visiblePage, 0);
  SetScreenMode(0);
  EXPECT_EQ(ScreenWidth(), 80);  // text comes back at 80 columns after mode 9
}

TEST_F(ScreenTest, TheSameModeWithOtherPagesOnlySelectsPages) {
  SetScreenMode(9, 0, 0);
  SetPalette(5, 8);
  SetColours(15, 0);
  MoveCursor(3, 4);
  Print("A");
  // The cursor carries over to the other page: "A" in column 4 left it in column 5, so "B" goes
  // into the next cell, whose pixels start at x = 32.
  SetScreenMode(9, 1, 0);
  EXPECT_EQ(V().palette[5], 8);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 5);
  Print("B");                                        // goes to page 1 while page 0 is shown
  EXPECT_EQ(PixelAt(8 * 3 + 2, 14 * 2 + 4, 0), 15);  // 'A' still on page 0
  EXPECT_EQ(PixelAt(8 * 4 + 2, 14 * 2 + 4, 0), 0);
  EXPECT_EQ(PixelAt(8 * 4 + 1, 14 * 2 + 4, 1), 15);  // 'B' on page 1
  SetScreenMode(9, 1, 1);
  EXPECT_EQ(V().visiblePage, 1);
  EXPECT_EQ(PixelAt(8 * 3 + 2, 14 * 2 + 4, 0), 15);
}

TEST_F(ScreenTest, ModeNineTextReplacesTheWholeCell) {
  SetScreenMode(9);
  // Filling the window with colour 4 makes the unlit pixels of the glyph visible: they must turn
  // to 0, not keep the fill.
  SetGraphicsWindow(1, 1, 638, 270, 4, 15);
  SetColours(14, 0);
  MoveCursor(2, 3);
  Print("#");
  const uint8_t* glyph = platform::kFont8x14['#'];
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a glyph byte is the leftmost pixel. The cell at row 2, column 3 starts at x = 16,
      // y = 14.
      const int expected = (glyph[y] >> (7 - x)) & 1 ? 14 : 0;
      ASSERT_EQ(PixelAt(16 + x, 14 + y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(PixelAt(24, 14), 4);  // the next cell keeps the fill
  // Text is not clipped by the graphics window.
  MoveCursor(25, 1);
  // Row 25 covers y 336 to 349, well below the window's last row, 270.
  Print("\xDB");
  EXPECT_EQ(PixelAt(0, 349), 14);
}

TEST_F(ScreenTest, ClearScreenFollowsTheModeAndTheWindow) {
  SetColours(2, 3);
  MoveCursor(5, 5);
  Print("x");
  ClearScreen();
  EXPECT_EQ(V().CellAt(5, 5).ch, ' ');
  // Cleared cells take the current colours: background 3, foreground 2, so 3 * 16 + 2 = 0x32.
  EXPECT_EQ(V().CellAt(25, 80).attr, 0x32);
  EXPECT_EQ(CursorRow(), 1);

  SetScreenMode(9);
  SetColours(15, 0);
  MoveCursor(22, 1);
  Print("keep");
  SetGraphicsWindow(10, 10, 20, 20, 9, 15);
  MoveCursor(12, 12);
  ClearScreen();  // only the window, cursor stays
  EXPECT_EQ(PixelAt(15, 15), 0);
  // The outline lies one pixel outside the window, so clearing the window leaves it standing.
  EXPECT_EQ(PixelAt(9, 9), 15);
  EXPECT_EQ(CursorRow(), 12);
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_GT(Ink(22, 1), 0);  // the text below the window stays

  // Going through mode 0 makes the next call a real mode change; asking again for the current mode
  // keeps state such as the palette and the cursor.
  SetScreenMode(0);
  SetScreenMode(9);  // a fresh mode: no window, the whole page clears
  MoveCursor(2, 2);
  Print("x");
  ClearScreen();
  EXPECT_EQ(CursorRow(), 1);
  for (uint8_t p : V().pixels[0]) ASSERT_EQ(p, 0);
}

TEST_F(ScreenTest, MoveCursorKeepsOmittedValuesAndShapesTheCursor) {
  MoveCursor(4, 9, false);
  // Leaving out the visibility keeps it too: the cursor hidden by the first call stays hidden.
  MoveCursor(std::nullopt, 20);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorColumn(), 20);
  EXPECT_FALSE(V().cursorVisible);
  MoveCursor(19, 30, true, 5, 7);
  EXPECT_TRUE(V().cursorVisible);
  EXPECT_EQ(V().cursorStart, 5);
  EXPECT_EQ(V().cursorStop, 7);
  // Moving only the row out of a pending wrap leaves the cursor on the last column.
  MoveCursor(6, 80);
  Print("w");
  // Column 81 stands for the pending wrap and is no place to move to, so keeping the column here
  // means 80.
  MoveCursor(8, std::nullopt);
  EXPECT_EQ(CursorColumn(), 80);
}

TEST_F(ScreenTest, ValuesOutOfRangeAreIllegalFunctionCalls) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"row 0", [] { MoveCursor(0, 1); }},
      {"row 26", [] { MoveCursor(26, 1); }},
      {"column 0", [] { MoveCursor(1, 0); }},
      {"column 81", [] { MoveCursor(1, 81); }},
      {"cursor line 32", [] { MoveCursor({}, {}, true, 32, 3); }},
      {"foreground 16", [] { SetColours(16); }},
      {"foreground -1", [] { SetColours(-1); }},
      {"text background 8", [] { SetColours(7, 8); }},
      {"palette attribute 16", [] { SetPalette(16, 1); }},
      {"display colour 64", [] { SetPalette(1, 64); }},
      {"width 60", [] { SetWidth(60); }},
      {"mode 1", [] { SetScreenMode(1); }},
      {"page 2", [] { SetScreenMode(9, 2); }},
      {"negative repeat", [] { RepeatChar(-1, 'x'); }},
      {"line in text mode", [] { DrawLine(0, 0, 5, 5, 1); }},
      {"fill in text mode", [] { FloodFill(0, 0, 1, 15); }},
      {"window in text mode", [] { SetGraphicsWindow(1, 1, 5, 5, 0, 15); }},
  };
  for (const auto& [name, action] : cases) {
    // Each case starts in text mode, which the last three rely on, and with no leftovers from the
    // case before.
    Reset();
    EXPECT_EQ(ErrorOf(action), 5) << name;
  }
  // A refused call changes nothing.
  Reset();
  MoveCursor(3, 3);
  // The row and the visibility are valid and the column is not, so this shows that nothing is
  // applied before all arguments are checked.
  EXPECT_EQ(ErrorOf([] { MoveCursor(9, 99, false); }), 5);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(V().cursorVisible);
}

TEST_F(ScreenTest, RepeatCharAndTheVideoServicesForClearingARow) {
  EXPECT_EQ(RepeatChar(3, '-'), "---");
  EXPECT_EQ(RepeatChar(0, ' '), "");

  SetColours(11, 2);
  MoveCursor(25, 1);
  Print("abc");
  SetColours(12, 0);
  MoveCursor(25, 1);
  EXPECT_EQ(AttributeUnderCursor(), 0x2B);
  // From column 1 the count is 80 - 1 + 1 = 80, the whole row. The attribute comes from the cell
  // holding "a", 2 * 16 + 11 = 0x2B, so the row keeps its old colours although the current ones
  // are now 12 on 0.
  WriteCharRepeat(' ', AttributeUnderCursor(), ScreenWidth() - CursorColumn() + 1);
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(V().CellAt(25, 80).attr, 0x2B);
  EXPECT_EQ(CursorColumn(), 1);

  SetScreenMode(9);
  SetColours(11, 0);
  EXPECT_EQ(AttributeUnderCursor(), 0x0B);
  MoveCursor(25, 70);
  // Eleven cells from column 70 end exactly in column 80, so x 552 to 639 are painted and the
  // cursor does not move.
  WriteCharRepeat('\xDB', 9, 11);
  EXPECT_EQ(PixelAt(69 * 8 - 1, 24 * 14), 0);
  EXPECT_EQ(PixelAt(69 * 8, 24 * 14), 9);
  EXPECT_EQ(PixelAt(639, 349), 9);
  EXPECT_EQ(CursorColumn(), 70);
}

TEST_F(ScreenTest, EveryWriteToVideoMemoryIsCounted) {
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"print", [] { Print("x"); }},
      {"palette", [] { SetPalette(5, 8); }},
      {"clear", [] { ClearScreen(); }},
      {"cursor", [] { MoveCursor(2, 2, false); }},
      {"width", [] { SetWidth(40); }},
      {"repeat", [] { WriteCharRepeat('a', 7, 2); }},
      {"mode", [] { SetScreenMode(9, 1, 0); }},
      {"pages", [] { SetScreenMode(9, 1, 1); }},
      {"line", [] { DrawLine(0, 0, 9, 9, 3); }},
      {"box", [] { DrawBox(0, 0, 9, 9, 3); }},
      {"fill", [] { FloodFill(6, 2, 2, 3); }},
      {"window", [] { SetGraphicsWindow(1, 1, 9, 9, 0, 15); }},
  };
  // The order matters, as the writes share one screen: the mode entry switches to mode 9, which
  // the drawing calls after it need. The fill starts at (6,2), inside the box and off the diagonal
  // line, both in its border colour, so it has something to paint.
  for (const auto& [name, write] : writes) {
    const uint64_t before = V().changes;
    write();
    // Growth is enough; how much a single write adds to the counter is left open.
    EXPECT_GT(V().changes, before) << name;
  }
}

}  // namespace
