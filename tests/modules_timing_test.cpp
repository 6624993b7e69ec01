#include <gtest/gtest.h>

#include "MODULES/modules.h"
#include "console/console.h"
#include "modules_host.h"
#include "platform/machine.h"

namespace {

class TimingTest : public testing::Test {
 protected:
  void SetUp() override { MODULES::Reset(); }
};

TEST_F(TimingTest, PauseEndsAtTheFirstReadingStrictlyPastItsLength) {
  ScriptedHost host;
  MODULES::PauseSeconds(1);
  // The start reading, then 0.25 .. 1.25 s later: exactly 1 s is not enough.
  EXPECT_EQ(host.clockReads, 6);
  EXPECT_DOUBLE_EQ(host.now, 43201.5);
}

TEST_F(TimingTest, PauseEndsWhenTheClockPassesMidnight) {
  ScriptedHost host;
  host.now = 86399.25;  // the first reading is 23:59:59.50
  MODULES::PauseSeconds(3);
  EXPECT_EQ(host.clockReads, 3);  // 59.50, 59.75, then 0.00 after midnight
  EXPECT_DOUBLE_EQ(host.now, 0.0);
}

TEST_F(TimingTest, PaceWaitCountsFromItsPreviousReturn) {
  ScriptedHost host;
  MODULES::PaceWait(0);  // first call: returns at once and marks the time
  EXPECT_EQ(host.clockReads, 2);
  const double mark = host.now;

  MODULES::PaceWait(0.25f);                 // waits the rest: readings mark + 0.25 (not past), + 0.5
  EXPECT_DOUBLE_EQ(host.now, mark + 0.75);  // the return reads the clock afresh
  EXPECT_EQ(host.clockReads, 5);

  host.now += 1;  // the caller's own work took longer than the delay
  host.clockReads = 0;
  MODULES::PaceWait(0.25f);
  EXPECT_EQ(host.clockReads, 2);
}

TEST_F(TimingTest, PaceWaitTakesTheNewDayAsItsReference) {
  ScriptedHost host;
  host.now = 86399.25;
  MODULES::PaceWait(0);  // mark 86399.75
  MODULES::PaceWait(2);  // midnight ends the wait; the mark is now 0.25
  host.clockReads = 0;
  MODULES::PaceWait(2);
  EXPECT_DOUBLE_EQ(host.now, 2.75);  // 0.5 .. 2.25 not past 2 s, 2.5 is; then the fresh read
  EXPECT_EQ(host.clockReads, 10);
}

TEST_F(TimingTest, ResetForgetsThePacePoint) {
  ScriptedHost host;
  MODULES::PaceWait(0);
  MODULES::Reset();
  host.clockReads = 0;
  MODULES::PaceWait(2);  // from 0 every time of day is long past
  EXPECT_EQ(host.clockReads, 2);
}

class RowClearingTest : public testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    console::SetScreenMode(0);
    console::SetWidth(80);
    console::SetColours(14, 1);
    for (int r = 1; r <= 25; ++r) {
      console::MoveCursor(r, 1);
      console::PrintText({std::string(80, 'x')}, false);
    }
  }
  static platform::Cell Cell(int row, int column) { return platform::Video().CellAt(row, column); }
};

TEST_F(RowClearingTest, ClearToLineEndBlanksInTheAttributeUnderTheCursor) {
  console::MoveCursor(25, 70);
  console::SetColours(11, 0);  // not the colours of the blanks
  MODULES::ClearToLineEnd();
  EXPECT_EQ(Cell(25, 69).ch, 'x');
  for (int c = 70; c <= 80; ++c) {
    EXPECT_EQ(Cell(25, c).ch, ' ');
    EXPECT_EQ(Cell(25, c).attr, 0x1E);
  }
  EXPECT_EQ(console::CursorRow(), 25);
  EXPECT_EQ(console::CursorColumn(), 70);

  console::MoveCursor(25, 1);
  MODULES::ClearToLineEnd();
  EXPECT_EQ(Cell(25, 1).ch, ' ');
  EXPECT_EQ(Cell(24, 80).ch, 'x');  // nothing beyond the row
}

TEST_F(RowClearingTest, ClearRowsBlanksTheBandAndKeepsTheCursorHidden) {
  console::SetColours(7, 0);
  console::MoveCursor(5, 9, true);
  MODULES::ClearRows(80, 21, 24);
  for (int r = 20; r <= 25; ++r) {
    const bool cleared = r >= 21 && r <= 24;
    for (int c : {1, 40, 80}) {
      EXPECT_EQ(Cell(r, c).ch, cleared ? ' ' : 'x') << r << "," << c;
      if (cleared) {
        EXPECT_EQ(Cell(r, c).attr, 0x07);
      }
    }
  }
  EXPECT_EQ(console::CursorRow(), 5);
  EXPECT_EQ(console::CursorColumn(), 9);
  EXPECT_FALSE(platform::Video().cursorVisible);

  console::MoveCursor(6, 2, true);
  MODULES::ClearRows(80, 24, 21);  // an empty band: nothing blanked, cursor still hidden
  EXPECT_EQ(Cell(20, 1).ch, 'x');
  EXPECT_FALSE(platform::Video().cursorVisible);
  EXPECT_EQ(console::CursorColumn(), 2);
}

}  // namespace
