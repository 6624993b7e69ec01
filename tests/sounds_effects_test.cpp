// The effects, the two beeps and the tune generator: which settings sound, and
// the tones, counts and pieces each makes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "MODULES/modules.h"
#include "runtime/random.h"
#include "tests/sounds_fixture.h"

namespace {

using soundtest::Entry;
using EffectTest = soundtest::SoundTest;
using TuneTest = soundtest::SoundTest;

// Drops the ticks so that a test can index or count pitches alone; a rest comes out as 0.
std::vector<int> Frequencies(const std::vector<Entry>& log) {
  std::vector<int> f;
  for (const Entry& e : log) f.push_back(e.frequency);
  return f;
}

TEST_F(EffectTest, EachSoundsOnlyAboveItsThreshold) {
  // The DamageChirp cases pass this by reference. At 10 the sweep from 1000 to 2200 has 1200 / 10
  // + 1 = 121 tones.
  float step = 10;
  struct Case {
    const char* name;
    std::function<void(float)> play;
    float setting;
    size_t tones;
  } cases[] = {
      {"TwoToneAlarm", SOUNDS::TwoToneAlarm, 0, 0},
      {"TwoToneAlarm", SOUNDS::TwoToneAlarm, 0.5f, 6},
      {"TwoToneAlarm", SOUNDS::TwoToneAlarm, 2, 6},
      {"YellowAlertSiren", SOUNDS::YellowAlertSiren, 1, 0},
      {"YellowAlertSiren", SOUNDS::YellowAlertSiren, 2, 564},
      {"DestructionSiren", SOUNDS::DestructionSiren, 1, 0},
      {"DestructionSiren", SOUNDS::DestructionSiren, 2, 200},
      {"DamageChirp", [&](float s) { SOUNDS::DamageChirp(s, step); }, 1, 0},
      {"DamageChirp", [&](float s) { SOUNDS::DamageChirp(s, step); }, 2, 121},
      {"ShortBeeps 2", [](float s) { MODULES::ShortBeeps(s, 2); }, 0, 0},
      {"ShortBeeps 2", [](float s) { MODULES::ShortBeeps(s, 2); }, 2, 4},
      {"ShortBeeps 2.5", [](float s) { MODULES::ShortBeeps(s, 2.5f); }, 2, 4},
      {"ShortBeeps 0", [](float s) { MODULES::ShortBeeps(s, 0); }, 2, 0},
      {"ShortBeeps -1", [](float s) { MODULES::ShortBeeps(s, -1); }, 2, 0},
      {"AlarmTrill", MODULES::AlarmTrill, -2, 0},
      {"AlarmTrill", MODULES::AlarmTrill, 0.1f, 10},
  };
  Background();
  for (const Case& c : cases) {
    c.play(c.setting);
    // Logged takes the entries out of the player's log, so each case counts only its own tones.
    EXPECT_EQ(Logged().size(), c.tones) << c.name << " at " << c.setting;
  }
}

TEST_F(EffectTest, TwoToneAlarmAndBeeps) {
  Background();
  SOUNDS::TwoToneAlarm(2);
  EXPECT_EQ(Logged(), (std::vector<Entry>{{987, 132}, {329, 132}, {987, 132}, {329, 132}, {987, 132}, {329, 132}}));
  MODULES::ShortBeeps(2, 1);
  EXPECT_EQ(Logged(), (std::vector<Entry>{{2000, 27}, {32000, 46}}));
  // One pair leads in, then 2000 and 2500 alternate twice, each followed by a 32000 entry: 2 + 4 *
  // 2 = 10 entries.
  MODULES::AlarmTrill(2);
  EXPECT_EQ(Logged(), (std::vector<Entry>{{2700, 3},
                                          {32000, 10},
                                          {2000, 39},
                                          {32000, 22},
                                          {2500, 39},
                                          {32000, 22},
                                          {2000, 39},
                                          {32000, 22},
                                          {2500, 39},
                                          {32000, 22}}));
}

TEST_F(EffectTest, YellowAlertSirenSweepsFourTimes) {
  Background();
  SOUNDS::YellowAlertSiren(2);
  const std::vector<Entry> log = Logged();
  ASSERT_EQ(log.size(), 564u);
  for (int k = 0; k < 564; ++k) {
    // A sweep has 1400 / 10 + 1 = 141 tones. Even sweeps fall from 2200 to 800 and odd ones rise
    // back, so tones 140 and 141 are both 800.
    const int sweep = k / 141, i = k % 141;
    const int f = sweep % 2 == 0 ? 2200 - 10 * i : 800 + 10 * i;
    ASSERT_EQ(log[k], (Entry{f, 1})) << "tone " << k;
  }
  const std::vector<int> f = Frequencies(log);
  // Both ends of the range are played twice at a turn: 2200 starts sweeps 0 and 2 and ends sweeps
  // 1 and 3, and 800 does the reverse.
  EXPECT_EQ(std::count(f.begin(), f.end(), 2200), 4);
  EXPECT_EQ(std::count(f.begin(), f.end(), 800), 4);
}

TEST_F(EffectTest, DestructionSirenRisesAndFallsWithItsDrift) {
  Background();
  SOUNDS::DestructionSiren(2);
  const std::vector<Entry> log = Logged();
  ASSERT_EQ(log.size(), 200u);
  // The siren is the same 100 tones played twice, so the checks below look at the first half only.
  EXPECT_TRUE(std::equal(log.begin(), log.begin() + 100, log.begin() + 100));
  for (const Entry& e : log) EXPECT_EQ(e.ticks, 3u);
  const std::vector<int> f = Frequencies(log);
  EXPECT_EQ(f[0], 2150);
  EXPECT_EQ(f[1], 2155);
  // The peak, after 50 steps of 5 up from 2150. The fall then takes 5 a tone at first: tone 62 is
  // 2400 - 12 * 5 = 2340, the same as tone 38.
  EXPECT_EQ(f[50], 2400);
  EXPECT_EQ(f[62], 2340);  // still symmetric with the rise
  // An exact fall would give 2335 here and 2155 at tone 99; both come out one lower, so the
  // expected values can't be replaced by a plain formula.
  EXPECT_EQ(f[63], 2334);
  EXPECT_EQ(f[64], 2329);
  EXPECT_EQ(f[99], 2154);
}

// The step is passed by reference: 0 is replaced by 10 even at a setting that plays nothing, and
// the next call then sweeps with that 10.
TEST_F(EffectTest, DamageChirpSetsItsStepEvenWhenSilent) {
  Background();
  float step = 0;
  SOUNDS::DamageChirp(0, step);
  EXPECT_EQ(step, 10);
  EXPECT_TRUE(Logged().empty());

  SOUNDS::DamageChirp(2, step);
  std::vector<Entry> log = Logged();
  ASSERT_EQ(log.size(), 121u);
  for (int i = 0; i < 121; ++i) EXPECT_EQ(log[i], (Entry{1000 + 10 * i, 1}));

  step = 20;
  SOUNDS::DamageChirp(2, step);
  log = Logged();
  ASSERT_EQ(log.size(), 61u);
  // A step of 20 is kept as given: 1200 / 20 + 1 = 61 tones, with 2200 itself included.
  EXPECT_EQ(log.back(), (Entry{2200, 1}));

  step = -10;  // counts down from 1000 while at least 2200: nothing
  SOUNDS::DamageChirp(2, step);
  EXPECT_TRUE(Logged().empty());
}

// The pieces of a tune after its prefix.
struct Piece {
  bool grace;
  int first;  // grace: the thirty-second; counted: the grace note below, or -1
  int length;
  int note;
};

// Splits a tune body into pieces and fails the test if any text lies before, between or after
// them, by matching each position with the end of the piece before.
std::vector<Piece> Pieces(const std::string& body) {
  // The three-number form must come first, or L32N15L8N27 would be split into two separate notes.
  // A counted note of length 32 would be misread as a grace, which holds off because counted
  // lengths end at 16.
  static const std::regex piece(R"(L32N(\d+)L(\d+)N(\d+)|L(\d+)N(\d+))");
  std::vector<Piece> out;
  size_t consumed = 0;
  for (std::sregex_iterator it(body.begin(), body.end(), piece), end; it != end; ++it) {
    const std::smatch& m = *it;
    EXPECT_EQ(static_cast<size_t>(m.position()), consumed) << body;
    consumed = m.position() + m.length();
    if (m[1].matched) {
      const int a = std::stoi(m[1]), len = std::stoi(m[2]), b = std::stoi(m[3]);
      // The second note tells the two forms apart. L32N0L16N8 is a grace pair {true, 0, 0, 8};
      // L32N15L8N27 is a counted note with its grace below, {false, 15, 8, 27}.
      if (b < 20) {
        EXPECT_EQ(len, 16);
        out.push_back({true, a, 0, b});
      } else {
        out.push_back({false, a, len, b});
      }
    } else {
      out.push_back({false, -1, std::stoi(m[4]), std::stoi(m[5])});
    }
  }
  EXPECT_EQ(consumed, body.size()) << body;
  return out;
}

TEST_F(TuneTest, WritesItsDefaultsAndPlaysInTheBackground) {
  int16_t count = 0, tempo = 0;
  std::string tune = "unchanged";
  // With a first argument of 0 the call must leave the caller's count and tune as they were and
  // queue nothing.
  SOUNDS::TuneGenerator(0, count, tune, tempo);
  EXPECT_EQ(tune, "unchanged");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Logged().empty());

  SOUNDS::TuneGenerator(1, count, tune, tempo);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(tempo, 150);
  ASSERT_EQ(tune.rfind("MB MN L32N0T150", 0), 0u) << tune;
  EXPECT_FALSE(SOUNDS::detail::PlayedOut());  // background: the caller goes on while it sounds
  const std::vector<Entry> played = Logged();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played[0], (Entry{0, 37}));  // the rest at the tempo left before, 120

  // The whole tune played again sounds the same, but for that first rest.
  SOUNDS::PlayMusic(tune);
  const std::vector<Entry> again = Logged();
  // The rest stands before T150 in the string, so it takes the tempo left by the previous play,
  // now 150. Ticks go inversely with tempo: 30 here is 30 * 150 / 120 = 37.5 at 120, logged as 37.
  EXPECT_EQ(again[0], (Entry{0, 30}));
  EXPECT_TRUE(std::equal(played.begin() + 1, played.end(), again.begin() + 1, again.end()));
}

TEST_F(TuneTest, DrawsNoteLengthAndStepInThatOrder) {
  runtime::SetRandomState(0x123456);
  // Repeats the generator's own way of drawing: scale, round, and draw again when out of range.
  // Rejected values use up random numbers too, so scale and limits must match or later draws
  // shift.
  auto draw = [](float scale, float low, float high) {
    for (;;) {
      const float v = std::nearbyint(runtime::NextRandom() * scale);
      if (v >= low && v <= high) return static_cast<int>(v);
    }
  };
  // The value isn't needed, but the draw must be made to bring the random state to where the
  // length is drawn.
  draw(40, 27, 40);
  const int len = draw(18, 1, 16);
  const int step = draw(6, 1, 5);
  // Rewinds the state so that the generator makes the same draws as those just predicted.
  runtime::SetRandomState(0x123456);
  int16_t count = 10, tempo = 150;
  std::string tune;
  SOUNDS::TuneGenerator(2, count, tune, tempo);
  // previousNote is 0 at program start, so the first note is pulled to step + 23.
  const std::string first = "L" + std::to_string(len) + "N" + std::to_string(step + 23);
  // The prefix is 15 characters long, so this compares it and the first note only.
  EXPECT_EQ(tune.substr(0, 15 + first.size()), "MB MN L32N0T150" + first);
}

TEST_F(TuneTest, TunesKeepTheirShapeFromOneCallToTheNext) {
  runtime::SetRandomState(runtime::kRandomStart);
  bool sawRestGrace = false;
  // Kept across calls and set by counted notes only, so grace pairs don't disturb the comparison
  // of the last note.
  int previous = 0;
  for (int call = 0; call < 300; ++call) {
    int16_t count = static_cast<int16_t>(call % 3 == 2 ? 15 : 10), tempo = 150;
    std::string tune;
    SOUNDS::TuneGenerator(2, count, tune, tempo);
    // The tones aren't looked at here; taking them keeps the log from growing over 300 calls.
    Logged();
    ASSERT_EQ(tune.rfind("MB MN L32N0T150", 0), 0u);
    const std::vector<Piece> pieces = Pieces(tune.substr(15));
    int counted = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      if (p.grace) {
        // Note 5 goes with 3 and note 8 with 0, which is a rest.
        EXPECT_EQ(p.first, std::abs(p.note - 8));
        EXPECT_GE(p.note, 5);
        EXPECT_GT(counted, 0) << "a grace pair needs the range widened by a counted note";
        sawRestGrace |= p.first == 0 && p.note == 8;
        continue;
      }
      // Only the first note of the first call starts from a previous note of 0: step 1 to 5 plus
      // 23 gives 24 to 28.
      if (call == 0 && counted == 0) {
        EXPECT_GE(p.note, 24);
        EXPECT_LE(p.note, 28);
      }
      ++counted;
      EXPECT_GE(p.note, 23);
      EXPECT_LE(p.note, 55);
      EXPECT_TRUE(p.first == -1 || p.first == p.note - 12);
      // The last note is a whole note; the others may have any length from 1 to 16.
      EXPECT_TRUE(k + 1 == pieces.size() ? p.length == 1 : p.length >= 1 && p.length <= 16);
      if (k + 1 == pieces.size()) {
        EXPECT_LE(p.note, previous);
      }
      previous = p.note;
    }
    // The count is a lower limit: a tune may run past it before it ends.
    EXPECT_GE(counted, count);
    EXPECT_FALSE(pieces.back().grace);
  }
  // Makes sure the pair with the rest, L32N0L16N8, was really met in these 300 tunes.
  EXPECT_TRUE(sawRestGrace) << "no grace pair of note 8 came up";
}

}  // namespace
