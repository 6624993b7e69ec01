// Tones and music strings: the entries they queue, their errors, the settings
// kept between calls, and how callers wait on the queue.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "tests/sounds_fixture.h"

namespace {

using soundtest::Entry;
using ToneTest = soundtest::SoundTest;
using MusicTest = soundtest::SoundTest;

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const runtime::Error& e) {
    return e.number();
  }
  return 0;
}

TEST_F(ToneTest, DurationsBecomeTicks) {
  struct Case {
    int16_t frequency;
    float duration;
    std::vector<Entry> expected;
    // clang-format off
  } cases[] = {
      {987, 4, {{987, 132}}},
      {2400, 0.07f, {{2400, 3}}},
      {1000, 0.05f, {{1000, 1}}},
      {2200, 50.0f / 2200.0f, {{2200, 1}}},  // 22 times it is just above one half
      {1500, 0.02f, {}},
      {32000, 1.4f, {{32000, 46}}},
      {0, 1, {{0, 33}}},
      {37, 1, {{37, 33}}},
      {36, 0.02f, {}},        // nothing to queue, so the frequency is not looked at
      {440, 65535, {{440, 65535}}},  // capped
  };
  // clang-format on
  Background();
  for (const Case& c : cases) {
    SOUNDS::PlayTone(c.frequency, c.duration);
    EXPECT_EQ(Logged(), c.expected) << c.frequency << " Hz for " << c.duration;
    SOUNDS::PlayTone(1000, 0);  // clear the queue between cases
  }
}

TEST_F(ToneTest, BadArgumentsQueueNothing) {
  struct Case {
    int16_t frequency;
    float duration;
    // clang-format off
  } cases[] = {{36, 1},          {1, 1},         {-440, 1},
               {1000, -0.01f},   {1000, 65536},  {1000, std::numeric_limits<float>::quiet_NaN()}};
  // clang-format on
  Background();
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { SOUNDS::PlayTone(c.frequency, c.duration); }), runtime::kIllegalFunctionCall)
        << c.frequency << " Hz for " << c.duration;
    EXPECT_TRUE(Logged().empty());
  }
}

TEST_F(ToneTest, ZeroDurationEmptiesTheQueue) {
  Background();
  for (int i = 0; i < 5; ++i) SOUNDS::PlayTone(1000, 1);
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 5);
  SOUNDS::PlayTone(1000, 0);
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 0);
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
}

TEST_F(ToneTest, FullQueueHoldsTheCallerUntilAllButTheLast38AreQueued) {
  Background();
  for (int i = 0; i < 100; ++i) SOUNDS::PlayTone(static_cast<int16_t>(1000 + i), 1);
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 38);
  const std::vector<Entry> log = Logged();
  ASSERT_EQ(log.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(log[i], (Entry{1000 + i, 33}));
  // 61 entries of 33 ticks had to end (one more is sounding) before the last went in.
  const double played = 61 * 33 * platform::kSecondsPerTick;
  EXPECT_GE(host.reads, std::floor(played * 1000));
  EXPECT_LE(host.reads, std::ceil(played * 1000) + 1);
}

TEST_F(ToneTest, ForegroundToneWaitsForTheQueueToPlayOut) {
  SOUNDS::PlayTone(1000, 1);  // foreground music is in force at program start
  EXPECT_LT(host.reads, 2);
  SOUNDS::PlayTone(1000, 1);
  EXPECT_GE(host.reads, 56);  // the first tone's 33 ticks are 56.6 ms
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 1);
}

TEST_F(MusicTest, StringsQueueNotesAndRests) {
  struct Case {
    const char* music;
    std::vector<Entry> expected;
    // clang-format off
  } cases[] = {
      {"T120L4C", {{1047, 262}, {0, 37}}},
      {"L32N0", {{0, 37}}},
      {"T150L32N0", {{0, 30}}},
      {"MLo2A", {{440, 300}}},
      {"MLO3C#", {{554, 300}}},
      {"MLO3D-C+", {{554, 300}, {554, 300}}},
      {"MLN37N0", {{523, 300}, {0, 300}}},
      {"MLN1N84", {{65, 300}, {7902, 300}}},
      {"MLL8C.", {{1047, 225}}},
      {"MLL8C..", {{1047, 262}}},
      {"MLo3L8<G>C", {{392, 150}, {523, 150}}},
      {"MLO6>CO0<C", {{4186, 300}, {65, 300}}},
      {"MLC8C0C", {{1047, 150}, {1047, 300}, {1047, 300}}},
      {"MSC", {{1047, 225}, {0, 75}}},
      {"T255L64C", {{1047, 6}}},  // D = 5: the silent tail of 5/8 is 0 and not queued
      {"T255L32C", {{1047, 13}, {0, 1}}},  // D = 11: a tail of one unit is one tick
      {"P0", {}},
      {"P4", {{0, 300}}},
      {"P8..", {{0, 262}}},
      {"N0.", {{0, 450}}},
      {" m l\to 3 c 4 ", {{523, 300}}},
      {"L3 2N0", {{0, 37}}},
      {"T00150L32N0", {{0, 30}}},
      {"", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SOUNDS::Reset();
    SOUNDS::Player().StartLog();
    SOUNDS::PlayMusic(std::string("MB") + c.music);
    EXPECT_EQ(Logged(), c.expected) << c.music;
  }
}

TEST_F(MusicTest, ErrorsKeepWhatWasQueuedBefore) {
  const char* bad[] = {"B#",  "E#", "C-",  "F-", "C65", "L0", "L65", "L", "O7", "O",       "T31", "T256",    "T",
                       "N85", "N",  "P65", "P",  "MX",  "M",  "X",   "H", "!",  "T000150", "O3,", "\xC3\xA9"};
  for (const char* b : bad) {
    SOUNDS::Reset();
    SOUNDS::Player().StartLog();
    EXPECT_EQ(ErrorOf([&] { SOUNDS::PlayMusic(std::string("MBMLCD") + b + "E"); }), runtime::kIllegalFunctionCall) << b;
    EXPECT_EQ(Logged(), (std::vector<Entry>{{1047, 300}, {1175, 300}})) << b;
  }
  // A zero byte is a character like any other, not the end of the string.
  EXPECT_EQ(ErrorOf([] { SOUNDS::PlayMusic(std::string("MBC\0D", 5)); }), runtime::kIllegalFunctionCall);
}

TEST_F(MusicTest, SettingsStayForLaterCalls) {
  SOUNDS::PlayMusic("MB O2 L8 T60 MS");
  SOUNDS::PlayMusic("C");  // D = 96000 / (60 * 8) = 200
  EXPECT_EQ(Logged(), (std::vector<Entry>{{262, 225}, {0, 75}}));
  // Background music makes PlayTone return without waiting.
  SOUNDS::PlayTone(1000, 4);
  SOUNDS::PlayTone(1000, 4);
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 4);
  // An error part-way keeps the settings changed before it.
  EXPECT_NE(ErrorOf([] { SOUNDS::PlayMusic("O4 L2 X"); }), 0);
  SOUNDS::Reset();
  SOUNDS::PlayMusic("MB");
  SOUNDS::Player().StartLog();
  SOUNDS::PlayMusic("O5ML");
  EXPECT_NE(ErrorOf([] { SOUNDS::PlayMusic("L2 X"); }), 0);
  SOUNDS::PlayMusic("C");
  EXPECT_EQ(Logged(), (std::vector<Entry>{{2093, 600}}));
}

TEST_F(MusicTest, ForegroundReturnsWhenPlayedOutAndBackgroundAtOnce) {
  SOUNDS::PlayMusic("T120 L4 CDE");  // foreground: 3 x (262 + 37) ticks, 1.5396 s
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
  EXPECT_GE(host.reads, 1540);
  EXPECT_LE(host.reads, 1541);
  const long before = host.reads;
  SOUNDS::PlayMusic("MB CDE");
  EXPECT_EQ(host.reads, before);
  EXPECT_EQ(SOUNDS::detail::QueuedEntries(), 6);
  // The mode in force at the end of the string decides.
  SOUNDS::PlayMusic("C MF");
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
}

TEST_F(MusicTest, ResetRestoresProgramStart) {
  SOUNDS::PlayMusic("MB O1 L16 T200 MS C");
  SOUNDS::Reset();
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());
  EXPECT_TRUE(SOUNDS::Player().TakeLog().empty());
  SOUNDS::Player().StartLog();
  SOUNDS::PlayMusic("C");
  EXPECT_EQ(Logged(), (std::vector<Entry>{{1047, 262}, {0, 37}}));
  EXPECT_TRUE(SOUNDS::detail::PlayedOut());  // foreground again
}

}  // namespace
