// The console skips drawing a glyph that a mode 9 cell already shows. That is
// only right while its memory of each cell matches the pixels: after every one
// of a long run of random console operations, each cell it claims to know must
// show exactly that glyph in that colour (or all colour 0).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console_support.h"
#include "platform/machine.h"
#include "platform/pc/font.h"
#include "runtime/error.h"

namespace {

using namespace console;
using platform::kCellHeight;
using platform::kCellWidth;

// The first cell whose pixels differ from what the memory claims, as text; "" when all agree.
std::string FirstWrongCell() {
  auto& v = platform::Video();
  auto& memory = detail::Cells();
  for (int page = 0; page < 2; ++page) {
    for (int row = 0; row < platform::kTextRows; ++row) {
      for (int column = 0; column < platform::kMaxColumns; ++column) {
        const uint16_t known = memory.Row(page, row)[column];
        if (known == detail::CellMemory::kUnknown) continue;
        const int glyph = known & 0xFF;
        const int colour = known >> 8;
        for (int y = 0; y < kCellHeight; ++y) {
          for (int x = 0; x < kCellWidth; ++x) {
            const bool lit = known != detail::CellMemory::kBlank && ((platform::kFont8x14[glyph][y] >> (7 - x)) & 1);
            const int want = lit ? colour : 0;
            const int shown = v.Pixel(page, column * kCellWidth + x, row * kCellHeight + y);
            if (shown != want) {
              return "page " + std::to_string(page) + " cell " + std::to_string(row + 1) + "," +
                     std::to_string(column + 1) + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                     std::to_string(shown) + ", not " + std::to_string(want);
            }
          }
        }
      }
    }
  }
  return "";
}

class CellMemoryTest : public console_test::ConsoleTest {};

TEST_F(CellMemoryTest, AgreesWithThePixelsAfterEveryOperation) {
  std::mt19937 random(11);
  const auto draw = [&](int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
  };
  SetScreenMode(9);
  for (int step = 0; step < 1500; ++step) {
    int operation = draw(0, 15);
    try {
      switch (operation) {
        case 0:
          if (draw(0, 20) == 0) SetScreenMode(draw(0, 5) ? 9 : 0, draw(0, 1), draw(0, 1));
          break;
        case 1: SetScreenMode(9, draw(0, 1), draw(0, 1)); break;
        case 2:
        case 3:
        case 4: {
          SetColours(draw(0, 15), draw(0, 15));
          MoveCursor(draw(1, 25), draw(1, 80));
          std::string text;
          for (int i = draw(0, 120); i > 0; --i) {
            text += static_cast<char>(draw(0, 9) == 0 ? "\r\n  "[draw(0, 3)] : draw(0, 255));
          }
          if (draw(0, 1)) {
            PrintText({text, static_cast<float>(draw(-500, 500)) / 7.0f}, draw(0, 1));
          } else {
            PrintFormatted("A##.## !", {1.5f, text}, draw(0, 1));
          }
          break;
        }
        case 5: WriteCharRepeat(static_cast<uint8_t>(draw(0, 255)), draw(0, 255), draw(0, 300)); break;
        case 6:
          if (draw(0, 3) == 0) ClearScreen();
          break;
        case 7:
          SetGraphicsWindow(draw(0, 639), draw(0, 349), draw(0, 639), draw(0, 349), draw(0, 15), draw(0, 15));
          break;
        case 8: DrawLine(draw(-50, 700), draw(-50, 400), draw(-50, 700), draw(-50, 400), draw(0, 15)); break;
        case 9: DrawBox(draw(-50, 700), draw(-50, 400), draw(-50, 700), draw(-50, 400), draw(0, 15)); break;
        case 10: FloodFill(draw(-5, 645), draw(-5, 355), draw(0, 15), draw(0, 15)); break;
        case 11: ResetTextViewport(); break;
        case 12: {  // long lines scroll the viewport
          const int row = draw(0, 25);
          MoveCursor(row >= 1 && row <= 24 ? row : 24, draw(1, 80));
          PrintText({std::string(static_cast<size_t>(draw(0, 200)), 'x')}, true);
          break;
        }
        case 13:
          if (draw(0, 30) == 0) SetWidth(draw(0, 1) ? 40 : 80);
          break;
        case 14:
          SetColours(draw(0, 15), draw(0, 7));
          PrintText({std::string("\xDB\xDB \x01")}, draw(0, 1));
          break;
        default:
          if (draw(0, 50) == 0) console::Reset();
          break;
      }
    } catch (const runtime::Error&) {
      // Out-of-range arguments are refused; the memory must still hold.
    }
    const std::string wrong = FirstWrongCell();
    ASSERT_EQ(wrong, "") << "after step " << step << " (operation " << operation << ")";
  }
}

}  // namespace
