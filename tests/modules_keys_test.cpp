#include <gtest/gtest.h>

#include "MODULES/modules.h"
#include "console/console.h"
#include "modules_host.h"
#include "platform/machine.h"
#include "platform/pc/readback.h"

namespace {

std::string Row(int row) {
  const std::string text = platform::ScreenText();
  size_t start = 0;
  for (int r = 1; r < row; ++r) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

const std::string kExtended = std::string(1, '\0');

TEST(PollKey, ReportsEachKindOfKeyAndKeepsWhatItShould) {
  struct Case {
    std::string typed;
    int16_t chrBefore, digitBefore;
    std::string key;
    int16_t code, chr, digit;
  };
  // clang-format off
  const Case cases[] = {
      {"", 65, 3, "", 0, 95, 0},               // nothing pending
      {"a", 0, 3, "a", 97, 65, 3},             // lower case kept in key and code, upper-cased char
      {"7", 0, 2, "7", 55, 55, 7},             // digit value
      {"\r", 65, 4, "\r", 13, 65, 4},          // Enter leaves char and digit alone
      {"\x1b", 65, 4, "\x1b", 27, 27, 4},      // Esc is above 26: char follows
      {"\x02", 100, 1, "\x02", 2, 68, 1},      // a control key still upper-cases what char held
      {kExtended + "H", 65, 5, "H", 327, 65, 5},  // up arrow: 255 + scan code
      {kExtended + ";", 42, 5, ";", 314, 42, 5},  // F1
      {"\xE9", 0, 5, "\xE9", 233, 233, 5},     // codes up to 255 stay positive
  };
  // clang-format on
  for (const Case& c : cases) {
    ScriptedHost host({c.typed});
    std::string key = "junk";
    int16_t code = -1, chr = c.chrBefore, digit = c.digitBefore;
    MODULES::PollKey(key, code, chr, digit);
    SCOPED_TRACE(testing::Message() << "typed code " << (c.typed.empty() ? -1 : int(c.typed.back())));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(chr, c.chr);
    EXPECT_EQ(digit, c.digit);
  }
}

class PromptTest : public testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    console::SetScreenMode(0);
    console::SetWidth(80);
    console::SetColours(11, 5);
  }
};

TEST_F(PromptTest, AskYesNoEchoesOnlyTypedLettersAndIgnoresOtherKeys) {
  struct Case {
    std::string answer;
    std::string key;
    int16_t letter, code;
    char echo;  // character left under the cursor's rest column
  };
  // clang-format off
  const Case cases[] = {
      {"y", "Y", 89, 121, 'Y'}, {"Y", "Y", 89, 89, 'Y'},     {"n", "N", 78, 110, 'N'},
      {"\r", "\r", 13, 13, ' '}, {"\x1b", "\x1b", 27, 27, ' '},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ScriptedHost host({"x", "1", kExtended + ";", "", c.answer, "z"});
    console::MoveCursor(24, 28);
    console::PrintText({std::string("Do you want sound")}, false);
    std::string key;
    int16_t letter = -1, code = -1;
    MODULES::AskYesNo(key, letter, code);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(letter, c.letter);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(host.keys.size(), 1u);  // the ignored keys were taken, the next one left
    const std::string expected = std::string("Do you want sound (Y/n)? ") + c.echo + " ";
    EXPECT_EQ(Row(24).substr(27, expected.size()), expected);
    EXPECT_EQ(Row(24).find_first_not_of(' ', 27 + expected.size()), std::string::npos);
    // The cursor is shown, on the middle blank (or just after the echo).
    EXPECT_TRUE(platform::Video().cursorVisible);
    EXPECT_EQ(console::CursorRow(), 24);
    EXPECT_EQ(console::CursorColumn(), c.echo == ' ' ? 53 : 54);
  }
}

TEST_F(PromptTest, PressKeyOrExitShowsThePromptAndPutsEverythingBack) {
  struct Case {
    std::string typed;
    std::string key;
  };
  const Case cases[] = {{"x", "X"}, {"X", "X"}, {"q", "q"}, {kExtended + "H", kExtended + "H"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    console::SetScreenMode(0);
    console::SetWidth(80);
    console::MoveCursor(25, 1);
    console::PrintText({std::string(80, '#')}, false);
    console::MoveCursor(10, 7, false);
    console::SetColours(15, 5);

    // The prompt is on row 25 while the keyboard is read.
    std::string promptRow;
    ScriptedHost host({"", c.typed});
    host.onKeyRead = [&] {
      if (promptRow.empty()) promptRow = Row(25);
    };

    std::string key;
    int16_t width = 80;
    MODULES::PressKeyOrExit(key, 25, width);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(promptRow, std::string(21, ' ') + "<Press any <KEY> to continue or <X>it>" + std::string(21, ' '));
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(platform::Video().CellAt(25, 1).attr, 0x07);  // blanked in 7 on 0
    EXPECT_EQ(platform::Video().CellAt(25, 80).attr, 0x07);
    EXPECT_EQ(console::CursorRow(), 10);
    EXPECT_EQ(console::CursorColumn(), 7);
    EXPECT_FALSE(platform::Video().cursorVisible);
  }
}

TEST_F(PromptTest, PressKeyOrExitWidensANarrowWidth) {
  std::string promptRow;
  ScriptedHost host({"a"});
  host.onKeyRead = [&] { promptRow = Row(25); };
  console::MoveCursor(3, 3);
  std::string key;
  int16_t width = 30;
  MODULES::PressKeyOrExit(key, 25, width);
  EXPECT_EQ(width, 41);
  EXPECT_EQ(key, "a");
  // 41 blanks, the prompt from column 2 ((41 - 38) / 2 + 1 = 2.5 rounds to even).
  EXPECT_EQ(promptRow, " <Press any <KEY> to continue or <X>it>  " + std::string(39, ' '));
}

}  // namespace
