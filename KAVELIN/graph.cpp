// The printed sector chart: a blank 16 x 16 grid with its labels and the range
// ruler, for plotting by hand. A printer failure abandons the chart with a
// notice and an alarm; the game goes on.
#include <array>
#include <string>

#include "KAVELIN/game.h"
#include "MODULES/modules.h"
#include "console/console.h"
#include "runtime/error.h"

namespace KAVELIN {

namespace {

const std::string kIndent = "   ";
const std::string kGridRow = "! | +   +   +   +   +   +   +   +   +   +   +   +   +   +   +   + | ! | ##=|";
const std::string kStationRow = "! | +   +   +   +   +   +   +   +  <S>  +   +   +   +   +   +   + | ! | ##=|";
const std::string kGapRow = "--|" + std::string(63, ' ') + "|---| --=|";
const std::string kColumnLabel = "| ! ";
const std::string kHyphens(63, '-');

// The axis labels, read item by item from a reading position that the chart
// sets back to the first item before each of its three readings.
class AxisLabels {
 public:
  void Restore() { next_ = 0; }
  std::string Read() { return std::string(1, kLabels[next_++]); }

 private:
  static constexpr std::array<char, 16> kLabels{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  size_t next_ = 0;
};

void Line(const std::string& text) { console::PrinterText({text}, true); }

void LabelLine(AxisLabels& labels, const std::string& tail) {
  console::PrinterText({kIndent, std::string("  ")}, false);
  for (int i = 0; i < 16; ++i) console::PrinterFormatted(kColumnLabel, {labels.Read()}, false);
  Line(tail);
}

void PrintChart(AxisLabels& labels) {
  Line("");
  Line(kIndent + "[000]");
  LabelLine(labels, "|   RANGE|");
  Line(kIndent + "--|" + kHyphens + "|---+----+");
  labels.Restore();
  for (int r = 0; r <= 15; ++r) {
    const std::string label = labels.Read();
    console::PrinterText({kIndent}, false);
    console::PrinterFormatted(r == 8 ? kStationRow : kGridRow, {label, label, static_cast<float>(r)}, true);
    if (r < 15) Line(kIndent + kGapRow);
  }
  Line(kIndent + "--|" + kHyphens + "|---| --=|");
  labels.Restore();
  LabelLine(labels, "|   | 16=|");
  console::PrinterText({console::Tab{68}, std::string("[FF0] | --=|")}, true);
  console::PrinterText({console::Tab{74}, std::string("| 17=|")}, true);
  console::PrinterText({console::Tab{74}, std::string("|____|")}, true);
  Line("\f");
}

}  // namespace

void PrintSectorGraph() {
  console::MoveCursor(25, 1, false);
  console::SetColours(11, 0);
  MODULES::ClearToLineEnd();
  console::MoveCursor(25, 18);
  console::PrintText({std::string("< Please wait!  Printing graph for plotting. >")}, false);
  AxisLabels labels;
  labels.Restore();
  // Any numbered error while the chart prints is trapped (only the printer
  // raises one here); the end of the program passes.
  try {
    PrintChart(labels);
  } catch (const runtime::Error&) {
    PrinterErrorHandler();
  }
}

void PrinterErrorHandler() {
  console::MoveCursor(25, 1, false);
  MODULES::ClearToLineEnd();
  console::MoveCursor(25, 30);
  console::SetColours(12);
  console::PrintText({std::string("<  PRINTER NOT READY!  >")}, false);
  const float alarmOn = 2;  // sounds even when the player turned sound off
  MODULES::AlarmTrill(alarmOn);
}

}  // namespace KAVELIN
