// The printed chart: its exact bytes, the notices on the bottom row, and a
// printer that fails at the start or in the middle.
#include <gtest/gtest.h>

#include "console/console.h"
#include "game_turn_support.h"
#include "platform/memory_printer.h"

namespace {

using namespace gameturn;

// Expected chart text, line by line and without line ends. After three heading lines, the row
// labelled r sits at index 3 + 2r, with a separator line between rows, so row 8, which holds the
// station mark, is index 19. Blanks inside the strings count, since the tests compare bytes.
const char* const kChartLines[] = {
    "   [000]",
    "     | 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | A | B | C | D | E | F |   RANGE|",
    "   --|---------------------------------------------------------------|---+----+",
    "   0 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 0 |  0=|",
    "   --|                                                               |---| --=|",
    "   1 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 1 |  1=|",
    "   --|                                                               |---| --=|",
    "   2 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 2 |  2=|",
    "   --|                                                               |---| --=|",
    "   3 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 3 |  3=|",
    "   --|                                                               |---| --=|",
    "   4 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 4 |  4=|",
    "   --|                                                               |---| --=|",
    "   5 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 5 |  5=|",
    "   --|                                                               |---| --=|",
    "   6 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 6 |  6=|",
    "   --|                                                               |---| --=|",
    "   7 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 7 |  7=|",
    "   --|                                                               |---| --=|",
    "   8 | +   +   +   +   +   +   +   +  <S>  +   +   +   +   +   +   + | 8 |  8=|",
    "   --|                                                               |---| --=|",
    "   9 | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | 9 |  9=|",
    "   --|                                                               |---| --=|",
    "   A | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | A | 10=|",
    "   --|                                                               |---| --=|",
    "   B | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | B | 11=|",
    "   --|                                                               |---| --=|",
    "   C | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | C | 12=|",
    "   --|                                                               |---| --=|",
    "   D | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | D | 13=|",
    "   --|                                                               |---| --=|",
    "   E | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | E | 14=|",
    "   --|                                                               |---| --=|",
    "   F | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | F | 15=|",
    "   --|---------------------------------------------------------------|---| --=|",
    "     | 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | A | B | C | D | E | F |   | 16=|",
    "                                                                   [FF0] | --=|",
    "                                                                         | 17=|",
    "                                                                         |____|",
};

// The whole printout: an empty line, the chart, a form feed; every line ends in CR LF.
std::string Chart() {
  std::string bytes = "\r\n";
  for (const char* line : kChartLines) bytes += std::string(line) + "\r\n";
  return bytes + "\f\r\n";
}

// The fixture starts a game and puts an in-memory printer in place of the real one, so each test
// can compare what was printed byte for byte and read the screen afterwards.
class Graph : public testing::Test {
 protected:
  void SetUp() override {
    StartGame();
    platform::SetPrinter(&printer);
  }
  // The platform layer holds only a pointer to the fixture's printer, so it is cleared here before
  // that member is destroyed.
  void TearDown() override { platform::SetPrinter(nullptr); }
  Machine machine;
  platform::MemoryPrinter printer;
};

TEST_F(Graph, PrintsTheSameChartEachTime) {
  KAVELIN::PrintSectorGraph();
  EXPECT_EQ(printer.bytes, Chart());
  // The notice is 46 characters wide, centred as 17 + 46 + 17 = 80 columns. It therefore starts at
  // column 18, which is where the ink check on the next line begins.
  EXPECT_EQ(Row(25), std::string(17, ' ') + "< Please wait!  Printing graph for plotting. >" + std::string(17, ' '));
  EXPECT_EQ(InkOf(25, 18, 46), std::set<int>{11});
  EXPECT_FALSE(platform::Video().cursorVisible);
  EXPECT_EQ(console::Foreground(), 11);
  EXPECT_TRUE(Tones().empty());
  // The station mark stands in the column of the "8" label.
  EXPECT_EQ(std::string(kChartLines[1]).find('8'), std::string(kChartLines[19]).find('S'));

  // The printer keeps its bytes between calls, so a second run must append a whole chart identical
  // to the first, with nothing left over from the earlier print.
  KAVELIN::PrintSectorGraph();
  EXPECT_EQ(printer.bytes, Chart() + Chart());
}

TEST_F(Graph, PrinterFailureIsReportedAndTheGameGoesOn) {
  struct Case {
    int openError;
    // Number of bytes the printer takes before it fails; -1 sets no limit, and 0 fails on the
    // first byte.
    long failAfter;
    bool noPrinter;
  };
  const Case cases[] = {
      {runtime::kDeviceTimeout, -1, false},  // not ready
      {0, 500, false},                       // fails in the middle
      {0, 0, false},
      {0, -1, true},  // no printer port at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.openError << " " << c.failAfter << " " << c.noPrinter);
    StartGame();  // sound off: the alarm sounds all the same
    // Assigning a fresh value empties the bytes and drops the settings of the previous case, while
    // the object keeps its address.
    printer = {};
    printer.openError = c.openError;
    printer.failAfter = c.failAfter;
    printer.failError = runtime::kOutOfPaper;
    platform::SetPrinter(c.noPrinter ? nullptr : &printer);
    KAVELIN::PrintSectorGraph();
    // The bytes taken before the failure stay printed. A cut at 500 falls two bytes into the row
    // labelled 2: 2 for the empty line, 10 for the first line and six lines of 81 make 498. Both
    // cases with -1 fail before any output, so they expect an empty string rather than a full
    // chart.
    EXPECT_EQ(printer.bytes, Chart().substr(0, c.failAfter < 0 ? 0 : c.failAfter));
    EXPECT_EQ(Row(25), std::string(29, ' ') + "<  PRINTER NOT READY!  >" + std::string(27, ' '));
    EXPECT_EQ(InkOf(25, 30, 24), std::set<int>{12});
    EXPECT_EQ(console::Foreground(), 12);
    const auto log = Tones();
    // Stops the test if the count is wrong, because the next check indexes the log.
    ASSERT_EQ(log.size(), 10u);  // the alarm trill
    EXPECT_EQ(log[0].frequency, 2700);
    // The alarm must not leave the player's sound setting switched on.
    EXPECT_EQ(game.soundSetting, 0);
  }

  // After a failure in the middle the next chart starts from its first line.
  printer = {};
  printer.failAfter = 1000;
  // Needed again because the last case in the loop left no printer installed.
  platform::SetPrinter(&printer);
  KAVELIN::PrintSectorGraph();
  printer.failAfter = -1;
  KAVELIN::PrintSectorGraph();
  // The first 1000 bytes end inside the row labelled 5, and the full chart follows directly,
  // beginning with its own empty line.
  EXPECT_EQ(printer.bytes, Chart().substr(0, 1000) + Chart());
}

TEST_F(Graph, FromTheOrderEntryTheHelpLineComesBack) {
  KAVELIN::RefreshStatusFields();
  machine.Type("p{enter}{enter}{enter}y");
  std::string during;
  machine.onClockRead = [&] {
    // Samples the bottom row once, at the first clock read after output has begun. The notice is
    // gone by the time order entry returns, so it has to be caught while printing is under way.
    if (during.empty() && !printer.bytes.empty()) during = Row(25, 18, 46);
  };
  KAVELIN::EnterOrders();
  EXPECT_EQ(during, "< Please wait!  Printing graph for plotting. >");
  EXPECT_EQ(printer.bytes, Chart());
  // Both the text and the colour of the 76 help columns must be restored, leaving no trace of the
  // notice in colour 11.
  EXPECT_EQ(Row(25, 1, 76), game.helpLine);
  EXPECT_EQ(InkOf(25, 1, 76), std::set<int>{7});
}

}  // namespace
