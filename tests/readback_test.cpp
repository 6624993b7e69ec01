// Reading the screen back: the PNG picture and the screen text, in both modes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"
#include "platform/machine.h"
#include "platform/pc/display.h"
#include "platform/pc/font.h"
#include "platform/pc/readback.h"
#include "platform/pc/unicode.h"

namespace {

using namespace console;
using platform::ScreenText;

class ReadbackTest : public console_test::ConsoleTest {};

// Line `row` (1-based) of the screen text.
std::string TextLine(const std::string& text, int row) {
  size_t start = 0;
  for (int r = 1; r < row; ++r) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture pic;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return pic;
  pic.width = image.width;
  pic.height = image.height;
  return pic;
}

// Named after the process, so that two runs of the suite at once keep apart.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

TEST(DisplayColours, FollowTheSixBitRule) {
  // clang-format off
  const std::pair<int, uint32_t> cases[] = {
      {0, 0x000000}, {1, 0x0000AA}, {2, 0x00AA00}, {4, 0xAA0000}, {7, 0xAAAAAA}, {8, 0x000055},
      {20, 0xAA5500}, {56, 0x555555}, {57, 0x5555FF}, {62, 0xFFFF55}, {63, 0xFFFFFF},
  };
  // clang-format on
  for (auto [colour, rgb] : cases) EXPECT_EQ(platform::DisplayRGB(colour), rgb) << colour;
  const std::array<uint8_t, 16> expected{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(platform::DefaultPalette(), expected);
}

TEST_F(ReadbackTest, TextModeReadsTheCellsAsUtf8) {
  MoveCursor(1, 1);
  PrintText({std::string("[8\xFE"
                         "8\xFE"
                         "8] \x01\x03\x7F\xB0\xC9\xCD\xE1")},
            false);
  WriteCharRepeat(0, 7, 1);  // code 0 reads as a blank
  const std::string text = ScreenText();
  EXPECT_EQ(TextLine(text, 1), "[8■8■8] ☺♥⌂░╔═ß" + std::string(65, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(TextLine(text, 25), std::string(80, ' '));
  EXPECT_EQ(platform::Cp437ToUtf8('A'), "A");
  EXPECT_EQ(platform::Cp437ToUtf8(0), " ");

  SetWidth(40);
  PrintText({std::string("forty")}, false);
  EXPECT_EQ(TextLine(ScreenText(), 1), "forty" + std::string(35, ' '));
}

// The program's own texts are written in UTF-8: each code above 127 comes back
// as itself, ASCII and control codes pass, and what the code page lacks is "?".
TEST(CodePage, Utf8TextBecomesTheCodesItShows) {
  for (int code = 128; code < 256; ++code) {
    const std::string utf8 = platform::Cp437ToUtf8(static_cast<uint8_t>(code));
    EXPECT_EQ(platform::Cp437FromUtf8(utf8), std::string(1, static_cast<char>(code))) << code;
  }
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"[8■8■8] ╔═╗", "[8\xFE" "8\xFE" "8] \xC9\xCD\xBB"},
      {"a\r\x01\x7F", "a\r\x01\x7F"},
      {"€ \xC3 \xE2\x82", "? ? ?"},  // no code for it; malformed sequences
      {"♪", "?"},                     // the symbol shown for 13 is not text
  };
  // clang-format on
  for (const auto& [utf8, codes] : cases) EXPECT_EQ(platform::Cp437FromUtf8(utf8), codes) << utf8;
}

TEST_F(ReadbackTest, ModeNineReadsEachCellFromItsPixels) {
  SetScreenMode(9);
  SetColours(14, 0);
  MoveCursor(2, 6);
  PrintText({std::string("00F <888> KILLS:  7 \xFE\x10")}, false);
  SetColours(3, 0);
  MoveCursor(3, 1);
  PrintText({std::string("\xDB")}, false);  // a full block in any one colour
  // A cell in two colours, and one whose pixels match no glyph.
  DrawLine(100, 50, 100, 60, 4);
  DrawLine(101, 50, 101, 60, 5);
  DrawLine(200, 50, 200, 50, 4);
  const std::string text = ScreenText();
  EXPECT_EQ(TextLine(text, 2), "     00F <888> KILLS:  7 ■►" + std::string(53, ' '));
  EXPECT_EQ(TextLine(text, 3).substr(0, 3), "█");
  EXPECT_EQ(TextLine(text, 4), std::string(12, ' ') + "¤" + std::string(12, ' ') + "¤" + std::string(54, ' '));
}

TEST_F(ReadbackTest, EveryGlyphReadsBackAsItsCodeInAnyColour) {
  // The same 256 codes written in mode 9 (in several colours) and in text mode
  // read back alike: every glyph of the font is distinct, and the blank ones read as blanks
  // (255, the no-break space, reads as itself in text mode and is left out).
  SetScreenMode(9);
  for (int c = 0; c < 255; ++c) {
    MoveCursor(c / 80 + 1, c % 80 + 1);
    WriteCharRepeat(static_cast<uint8_t>(c), 1 + c % 15, 1);
  }
  const std::string graphics = ScreenText();
  SetScreenMode(0);
  for (int c = 0; c < 255; ++c) {
    MoveCursor(c / 80 + 1, c % 80 + 1);
    WriteCharRepeat(static_cast<uint8_t>(c), 7, 1);
  }
  EXPECT_EQ(graphics, ScreenText());
}

TEST_F(ReadbackTest, ThePngShowsTheVisiblePageInDisplayColours) {
  SetScreenMode(9, 1, 0);  // draw on page 1, show page 0
  SetPalette(5, 8);
  SetGraphicsWindow(1, 1, 638, 270, 5, 15);
  SetColours(15, 0);
  MoveCursor(22, 1);
  PrintText({std::string("SHOWN")}, false);
  SetScreenMode(9, 1, 1);
  const std::string path = TempPath("kavelin_readback_test.png");
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(path, error)) << error;
  const Picture pic = ReadPng(path);
  std::filesystem::remove(path);
  ASSERT_EQ(pic.width, 640u);
  ASSERT_EQ(pic.height, 350u);
  EXPECT_EQ(pic.At(0, 0), 0xFFFFFFu);      // outline, attribute 15
  EXPECT_EQ(pic.At(100, 100), 0x000055u);  // fill, attribute 5 as display colour 8
  std::vector<uint32_t> rendered;
  platform::RenderVisible(rendered, false);
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(pic.At(x, y), rendered[y * 640 + x]) << x << "," << y;
  }
  EXPECT_EQ(TextLine(ScreenText(), 22).substr(0, 5), "SHOWN");
}

TEST_F(ReadbackTest, TextModePictureDoublesFortyColumnsAndShowsTheCursorWhenAsked) {
  SetWidth(40);
  SetColours(14, 1);
  PrintText({std::string("\xDB")}, false);  // full block at row 1, column 1
  MoveCursor(2, 1, true, 11, 12);
  std::vector<uint32_t> out;
  platform::RenderVisible(out, false);
  EXPECT_EQ(out[0], 0xFFFF55u);
  EXPECT_EQ(out[15], 0xFFFF55u);  // a cell is 16 pixels wide
  EXPECT_EQ(out[16], 0x000000u);
  EXPECT_EQ(out[(14 + 11) * 640], 0x000000u);
  platform::RenderVisible(out, true);
  EXPECT_EQ(out[(14 + 11) * 640], 0xAAAAAAu);  // the cursor in the cell's foreground
  EXPECT_EQ(out[(14 + 12) * 640 + 15], 0xAAAAAAu);
  EXPECT_EQ(out[(14 + 10) * 640], 0x000000u);
  // Never a cursor in mode 9.
  SetScreenMode(9);
  MoveCursor(2, 1, true);
  platform::RenderVisible(out, true);
  for (uint32_t p : out) ASSERT_EQ(p, 0u);
}

TEST_F(ReadbackTest, AnUnwritablePathIsReported) {
  std::string error;
  EXPECT_FALSE(platform::WriteScreenshot("/nonexistent-dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
