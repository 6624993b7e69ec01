// The machine's calls with no host installed, as before a frontend starts or
// after it ends: nothing waits for ever.
#include <gtest/gtest.h>

#include "platform/machine.h"

namespace {

TEST(NoHost, KeysAreNoneTheClockStaysAtZeroAndNoWaitHangs) {
  const platform::MachineScope none(nullptr, nullptr, nullptr);
  EXPECT_EQ(platform::NextKey(), "");
  EXPECT_EQ(platform::TimeOfDay(), 0.0);
  EXPECT_FALSE(platform::LetTimePass());
  // A wait that the reading 0 never ends is one read, not a spin: the test
  // gives in after many reads so that a spin fails instead of hanging.
  int reads = 0;
  EXPECT_EQ(platform::ReadClockUntil([&](double reading) { return ++reads > 1000 || reading > 1; }), 0.0);
  EXPECT_EQ(reads, 1);
}

}  // namespace
