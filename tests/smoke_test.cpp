/*
 * Pins the random source to exact 24-bit states and the runtime errors to their numbers and texts.
 * The generator's state outlives a call, so each random test sets it first.
 */
#include <gtest/gtest.h>

#include "runtime/error.h"
#include "runtime/random.h"

TEST(RandomSource, FollowsTheGeneratorFromZero) {
  runtime::SetRandomState(0);
  EXPECT_FLOAT_EQ(runtime::NextRandom(), static_cast<float>(0xC39EC3) / 16777216.0f);
  runtime::SetRandomState(0xFFFFFF);
  for (int i = 0; i < 10000; ++i) EXPECT_LT(runtime::NextRandom(), 1.0f);
}

TEST(RandomSource, SeedKeepsTheLowByte) {
  runtime::SetRandomState(0xABCDEF);
  // 0x4042 ^ 0x8000 is 0xC042, which replaces the upper 16 bits; the old low byte 0xEF stays,
  // giving 0xC042EF.
  runtime::SeedRandom(37.0);  // 0x4042800000000000: 0x4042 ^ 0x8000
  EXPECT_EQ(runtime::RandomState(), ((0x4042u ^ 0x8000u) << 8) | 0xEFu);
}

TEST(Errors, CarryNumberAndText) {
  // clang-format off
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"}, {13, "Type mismatch"}, {24, "Device timeout"},  {25, "Device fault"},
      {27, "Out of paper"},         {57, "Device I/O error"}, {68, "Device unavailable"}};
  // clang-format on
  for (auto [n, text] : cases) {
    runtime::Error e(n);
    EXPECT_EQ(e.number(), n);
    EXPECT_STREQ(runtime::ErrorText(n), text);
  }
}
