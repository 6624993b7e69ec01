// Waits on the time of day, and row clearing. The waits are plain loops on the
// clock; how a clock read lets time pass is the frontend's affair.
#include <algorithm>

#include "MODULES/cursor.h"
#include "MODULES/modules.h"
#include "console/console.h"
#include "platform/machine.h"

namespace MODULES {

namespace {

// Time of day at which PaceWait last returned; 0 at program start, so the
// first call returns at once.
double lastPaceTime = 0;

}  // namespace

int detail::RestorableColumn() { return std::min(console::CursorColumn(), console::ScreenWidth()); }

void Reset() { lastPaceTime = 0; }

float TimeOfDay() { return static_cast<float>(platform::TimeOfDay()); }

namespace {

// Reads the clock until more than limit seconds have passed since since, or
// the clock passed midnight (a negative difference): stops at once.
void WaitPast(double since, float limit) {
  platform::ReadClockUntil([since, limit](double reading) {
    const double elapsed = static_cast<float>(reading) - since;
    return elapsed > limit || elapsed < 0;
  });
}

}  // namespace

void PauseSeconds(float seconds) {
  const double start = TimeOfDay();
  WaitPast(start, seconds);
}

void PaceWait(float delay) {
  WaitPast(lastPaceTime, delay);
  lastPaceTime = TimeOfDay();
}

void ClearToLineEnd() {
  const int width = console::ScreenWidth();
  const int attr = console::AttributeUnderCursor();
  const int column = console::CursorColumn();
  const int count = width - column + 1;
  if (count > 0) console::WriteCharRepeat(' ', attr, count);
}

void ClearRows(int16_t width, int16_t firstRow, int16_t lastRow) {
  const int savedRow = console::CursorRow();
  const int savedColumn = detail::RestorableColumn();
  console::MoveCursor(savedRow, savedColumn, false);
  for (int r = firstRow; r <= lastRow; ++r) {
    console::MoveCursor(r, 1);
    console::PrintText({console::RepeatChar(width, ' ')}, false);
  }
  console::MoveCursor(savedRow, savedColumn);
}

}  // namespace MODULES
