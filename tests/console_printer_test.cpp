// The printer channel's byte stream: column count, automatic and explicit line
// ends, tabs, opening, and port failures.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console_support.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "runtime/error.h"

namespace {

using console::PrinterFormatted;
using console::PrinterText;
using console::Tab;
using console_test::ErrorOf;

class PrinterTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    platform::SetPrinter(&port);
  }
  platform::MemoryPrinter port;
};

// n must not be negative: the cast would turn it into a huge length.
std::string S(int n, char c) { return std::string(static_cast<size_t>(n), c); }

TEST_F(PrinterTest, LinesOfEightyGetTheirOwnLineEnd) {
  PrinterText({S(80, 'a')}, true);
  // The 80th character brings an automatic line end, and the requested one follows it, leaving an
  // empty line.
  EXPECT_EQ(port.bytes, S(80, 'a') + "\r\n\r\n");
  port.bytes.clear();
  PrinterText({S(79, 'b')}, true);
  EXPECT_EQ(port.bytes, S(79, 'b') + "\r\n");
}

TEST_F(PrinterTest, ItemsAreMeasuredAgainstTheColumnCount) {
  PrinterText({S(70, 'x')}, false);
  // 70 + 12 = 82 passes 80, so the string moves down whole instead of being split.
  PrinterText({std::string("0123456789AB"), 5.0f}, false);  // does not fit: new line first
  EXPECT_EQ(port.bytes, S(70, 'x') + "\r\n0123456789AB 5 ");
  port.bytes.clear();
  PrinterFormatted("| ! | ##=|", {std::string("Q"), 7.0f}, true);  // templates are not measured
  EXPECT_EQ(port.bytes, "| Q |  7=|\r\n");
}

TEST_F(PrinterTest, TabsBlankUpToTheirColumn) {
  PrinterText({S(10, 'c'), Tab{68}, std::string("!")}, false);
  // Ten characters leave the next column at 11, so 57 blanks bring it to 68.
  EXPECT_EQ(port.bytes, S(10, 'c') + S(57, ' ') + "!");
  port.bytes.clear();
  PrinterText({}, true);
  PrinterText({S(67, 'c'), Tab{68}, std::string("!")}, false);  // already at column 68: nothing to send
  EXPECT_EQ(port.bytes, "\r\n" + S(67, 'c') + "!");
  port.bytes.clear();
  PrinterText({}, true);
  PrinterText({S(68, 'c'), Tab{68}, std::string("!")}, false);  // one beyond it: a new line
  EXPECT_EQ(port.bytes, "\r\n" + S(68, 'c') + "\r\n" + S(67, ' ') + "!");
  port.bytes.clear();
  PrinterText({Tab{5}, std::string("x")}, true);  // already beyond column 5
  // The row before ended at count 68, hence the line end first, then 4 blanks to reach column 5.
  EXPECT_EQ(port.bytes, "\r\n" + S(4, ' ') + "x\r\n");
  port.bytes.clear();
  PrinterText({Tab{80}, std::string("y")}, false);  // the last column: the count reaches 80
  EXPECT_EQ(port.bytes, S(79, ' ') + "y\r\n");
}

// A column the count can never reach before it wraps is refused on the
// printer and on the screen, instead of blanking for ever.
TEST_F(PrinterTest, ATabPastTheLineIsAnIllegalFunctionCall) {
  for (int column : {0, 81, 200}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(ErrorOf([&] { PrinterText({Tab{column}}, false); }), runtime::kIllegalFunctionCall);
    EXPECT_EQ(ErrorOf([&] { console::PrintText({Tab{column}}, false); }), runtime::kIllegalFunctionCall);
  }
  // The screen's limit follows its width, so 41 is now refused there.
  console::SetWidth(40);
  EXPECT_EQ(ErrorOf([&] { console::PrintText({Tab{41}}, false); }), runtime::kIllegalFunctionCall);
}

TEST_F(PrinterTest, ControlCharactersMoveTheCountAsAPrinterWould) {
  PrinterText({S(60, 'd') + "\r" + S(30, 'e')}, false);  // return: the count starts again
  EXPECT_EQ(port.bytes, S(60, 'd') + "\r" + S(30, 'e'));
  PrinterText({}, true);
  port.bytes.clear();
  // Each backspace takes one off the count and the form feed leaves it alone: 10 - 2 = 8.
  PrinterText({std::string("\r") + S(10, 'f') + "\b\b\f" + S(72, 'g')}, false);  // 8 + 72 = 80
  EXPECT_EQ(port.bytes, "\r" + S(10, 'f') + "\b\b\f" + S(72, 'g') + "\r\n");
}

TEST_F(PrinterTest, TheScreenIsNotTouched) {
  console::MoveCursor(7, 9);
  console::SetColours(3, 1);
  // Read after the cursor and colour calls, because moving the cursor can itself raise this
  // counter.
  const uint64_t changes = platform::Video().changes;
  PrinterText({std::string("chart"), 12.0f}, true);
  EXPECT_EQ(console::CursorRow(), 7);
  EXPECT_EQ(console::CursorColumn(), 9);
  EXPECT_EQ(console::Foreground(), 3);
  EXPECT_EQ(platform::Video().changes, changes);
}

TEST_F(PrinterTest, NoPortIsDeviceUnavailable) {
  platform::SetPrinter(nullptr);
  EXPECT_EQ(ErrorOf([] { PrinterText({std::string("x")}, true); }), 68);
  platform::SetPrinter(&port);
  PrinterText({std::string("x")}, true);
  EXPECT_EQ(port.bytes, "x\r\n");
}

TEST_F(PrinterTest, AFailedOpenIsTriedAgainOnTheNextUse) {
  port.openError = 24;
  EXPECT_EQ(ErrorOf([] { PrinterText({std::string("x")}, false); }), 24);
  EXPECT_EQ(port.bytes, "");
  port.openError = 0;
  PrinterText({std::string("y")}, false);
  EXPECT_EQ(port.bytes, "y");
  port.openError = 27;  // open now: not opened again
  PrinterText({std::string("z")}, false);
  EXPECT_EQ(port.bytes, "yz");
}

TEST_F(PrinterTest, AFailureInTheMiddleKeepsWhatWasSentAndPassesTheError) {
  for (int error : {24, 25, 27, 57}) {
    // The previous round stopped in the middle of a row, so the console has to start afresh.
    console::Reset();
    port.bytes.clear();
    port.failAfter = 100;
    port.failError = error;
    PrinterText({S(50, 'h')}, true);
    EXPECT_EQ(ErrorOf([] { PrinterFormatted("| ! | ##=|", {std::string("A"), 1.0f}, true); }), 0);
    EXPECT_EQ(ErrorOf([] {
                for (int i = 0; i < 5; ++i) PrinterText({S(40, 'i')}, true);
              }),
              error);
    // 52 bytes, then 12 for the formatted line, make 64; the first 40-character item is cut after
    // 36, and its error ends the loop.
    EXPECT_EQ(port.bytes.size(), 100u);
    EXPECT_EQ(port.bytes.substr(0, 52), S(50, 'h') + "\r\n");
  }
}

}  // namespace
