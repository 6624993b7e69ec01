// The headless machine: key scripts, the virtual clock, whole runs of a small
// program that prints, reads keys, waits, sounds and prints on paper, and the
// files a run reads and writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "platform/output_file.h"
#include "platform/pc/clock_text.h"
#include "platform/pc/keyscript.h"
#include "platform_program.h"
#include "runtime/error.h"

namespace {

using platform::ParseKeyScript;
using platform::ScriptStep;
using std::chrono::milliseconds;

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::vector<std::string> Keys(const std::vector<ScriptStep>& steps) {
  std::vector<std::string> keys;
  for (const auto& s : steps) keys.push_back(s.key.empty() ? "wait " + std::to_string(s.waitSeconds) : s.key);
  return keys;
}

TEST(KeyScript, TurnsTextAndNamesIntoKeystrokes) {
  const struct {
    std::string script;
    std::vector<std::string> keys;
    // clang-format off
  } cases[] = {
      {"aZ 7*", {"a", "Z", " ", "7", "*"}},
      {"{enter}{esc}{bs}{tab}\t", {"\r", "\x1b", "\b", "\t", "\t"}},
      {"{up}{down}{left}{right}", {Ext(72), Ext(80), Ext(75), Ext(77)}},
      {"{home}{end}{ins}{del}{pgup}{pgdn}", {Ext(71), Ext(79), Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"{f1}{f10}{f11}{F12}{ENTER}", {Ext(59), Ext(68), Ext(133), Ext(134), "\r"}},
      {"{{}x}", {"{", "}", "x", "}"}},
      {"a\nb\r\n", {"a", "b"}},  // line ends split a long script
      {"é£■½", {"\x82", "\x9c", "\xfe", "\xab"}},  // UTF-8 to code page 437
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Keys(ParseKeyScript(c.script)), c.keys) << c.script;

  const auto waits = ParseKeyScript("{wait 2}x{wait 0.25}{WAIT  .5 }");
  ASSERT_EQ(waits.size(), 4u);
  EXPECT_EQ(waits[0].key, "");
  EXPECT_DOUBLE_EQ(waits[0].waitSeconds, 2);
  EXPECT_DOUBLE_EQ(waits[2].waitSeconds, 0.25);
  EXPECT_DOUBLE_EQ(waits[3].waitSeconds, 0.5);
}

TEST(KeyScript, RefusesMalformedScriptsWithThePosition) {
  const struct {
    std::string script;
    size_t position;
    // clang-format off
  } cases[] = {
      {"ab{enter", 2},     {"{entr}", 0},        {"x{wait}", 1},      {"{wait -1}", 0},
      {"{wait 1e3}", 0},   {"{wait 99999}", 0},  {"{wait .}", 0},     {"a{b{enter}", 1},
      {"ok\x01", 2},       {"ok\x7f", 2},        {"a\xc3", 1},        {"\xe2\x82\xac", 0},  // € has no code
      {"\xc0\xaf", 0},     {"ab}{", 3},
      {"n\u266a", 1},  // the code page's symbol for 13 is not Enter
      {"\u2302", 0},   // nor its symbol for 127
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      ParseKeyScript(c.script);
      ADD_FAILURE() << "accepted " << c.script;
    } catch (const platform::KeyScriptError& e) {
      EXPECT_EQ(e.position, c.position) << c.script << ": " << e.what();
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(Clock, ParsesTimesOfDay) {
  const struct {
    const char* text;
    bool ok;
    double seconds;
    // clang-format off
  } cases[] = {
      {"12:00:00", true, 43200},       {"00:00:00.00", true, 0},  {"23:59:59.99", true, 86399.99},
      {"07:05:03.25", true, 25503.25}, {"24:00:00", false, 0},    {"12:60:00", false, 0},
      {"12:00:60", false, 0},          {"1:00:00", false, 0},     {"12:00:00.5", false, 0},
      {"12:00:00.", false, 0},         {"12-00-00", false, 0},    {"", false, 0},
      {"12:00:00.123", false, 0},      {" 12:00:00", false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    double seconds = -1;
    EXPECT_EQ(platform::ParseClock(c.text, seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
  }
}

// A speaker that only counts the time it is given.
class CountingSpeaker : public platform::SpeakerPort {
 public:
  void AdvanceTime(std::chrono::nanoseconds elapsed) override { advanced += elapsed; }
  void RenderSamples(float* out, size_t count, int) override { std::fill(out, out + count, 0.0f); }
  void StartLog() override {}
  std::vector<platform::ToneEntry> TakeLog() override { return {}; }
  std::chrono::nanoseconds advanced{0};
};

TEST(HeadlessClock, MovesOneMillisecondPerReadAndShowsHundredths) {
  CountingSpeaker speaker;
  platform::ConnectSpeaker(&speaker);
  platform::HeadlessHost host(86399.98, {});
  std::vector<double> readings;
  for (int i = 0; i < 31; ++i) readings.push_back(host.TimeOfDay());
  platform::ConnectSpeaker(nullptr);
  // 10 reads per hundredth; past midnight it starts again at 0.
  EXPECT_DOUBLE_EQ(readings[0], 86399.98);
  EXPECT_DOUBLE_EQ(readings[9], 86399.98);
  EXPECT_DOUBLE_EQ(readings[10], 86399.99);
  EXPECT_DOUBLE_EQ(readings[20], 0.0);
  EXPECT_DOUBLE_EQ(readings[30], 0.01);
  EXPECT_EQ(host.Elapsed(), milliseconds(31));
  EXPECT_EQ(speaker.advanced, milliseconds(31));
}

TEST(HeadlessClock, TheReadingTurnsWithTheTimeThatPassedNotWithTheReads) {
  // Started half-way through a hundredth: three reads and two empty polls reach the next.
  platform::HeadlessHost host(43200.005, ParseKeyScript("{wait 1}"));
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(host.TimeOfDay(), 43200.0) << i;
  EXPECT_EQ(host.NextKey(), "");
  EXPECT_EQ(host.NextKey(), "");
  EXPECT_DOUBLE_EQ(host.TimeOfDay(), 43200.01);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(host.TimeOfDay(), 43200.01) << i;
  EXPECT_DOUBLE_EQ(host.TimeOfDay(), 43200.02);
}

TEST(HeadlessClock, KeysWaitsAndTheEndOfTheScript) {
  CountingSpeaker speaker;
  platform::ConnectSpeaker(&speaker);
  platform::HeadlessHost host(43200, ParseKeyScript("a{wait 0.01}b{wait 0.005}"));
  EXPECT_EQ(host.NextKey(), "a");  // a key costs no time
  EXPECT_EQ(host.Elapsed(), milliseconds(0));
  for (int i = 0; i < 4; ++i) host.TimeOfDay();  // busy time counts towards the wait
  int empty = 0;
  std::string key;
  while ((key = host.NextKey()).empty()) ++empty;
  EXPECT_EQ(key, "b");
  EXPECT_EQ(empty, 6);
  EXPECT_EQ(host.Elapsed(), milliseconds(10));
  // The trailing wait lets its time pass, then the next read ends the run.
  empty = 0;
  try {
    for (;;) {
      ASSERT_EQ(host.NextKey(), "");
      ++empty;
    }
  } catch (const runtime::ProgramEnd& end) {
    EXPECT_EQ(end.reason, runtime::ProgramEnd::Reason::kKeysExhausted);
  }
  EXPECT_EQ(empty, 5);
  EXPECT_EQ(speaker.advanced, milliseconds(15));
  platform::ConnectSpeaker(nullptr);
}

// Line n (from 1) of a screen text, without its trailing blanks.
std::string Line(const std::string& screen, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = screen.find('\n', start) + 1;
  const std::string line = screen.substr(start, screen.find('\n', start) - start);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST(RunHeadless, RunsTheProgramToTheEndOfItsKeys) {
  platform::MemoryPrinter printer;
  platform::Host* const before = platform::CurrentHost();
  const auto r =
      platform::RunHeadless(43200, ParseKeyScript("hi{up}tpw{wait 2}x"), EchoProgram, &SOUNDS::Player(), &printer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Line(r.screenText, 1), "READY");
  EXPECT_EQ(Line(r.screenText, 2), "hi^tpwx");
  EXPECT_EQ(printer.bytes, "PRINTED\r\n");
  ASSERT_EQ(r.tones.size(), 1u);
  EXPECT_TRUE(r.tones[0].tone);
  EXPECT_EQ(r.tones[0].frequency, 440);
  // The pause reads the clock just past 1 s; the wait then holds "x" back 2 s in all.
  EXPECT_GE(r.elapsed, milliseconds(2000));
  EXPECT_LT(r.elapsed, milliseconds(2100));
  EXPECT_EQ(platform::CurrentHost(), before);
  EXPECT_EQ(platform::Speaker(), nullptr);
  EXPECT_EQ(platform::Printer(), nullptr);
}

TEST(RunHeadless, ReportsTheProgramsOwnEndAndItsErrors) {
  const auto ended = platform::RunHeadless(0, ParseKeyScript("a{esc}b"), EchoProgram, &SOUNDS::Player(), nullptr);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(Line(ended.screenText, 2), "a");

  const auto failed = platform::RunHeadless(0, ParseKeyScript("a!"), EchoProgram, &SOUNDS::Player(), nullptr);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.errorNumber, runtime::kIllegalFunctionCall);
  EXPECT_EQ(platform::CurrentHost(), nullptr);
}

// Tones that fill the queue and end off the millisecond, the clock read between
// them: a run that lets each wait pass in one go sees the same readings, takes
// the same time and logs the same tones as a host that reads the clock each
// millisecond.
TEST(RunHeadless, AWaitOnTheSpeakerInOneGoTakesTheSameMilliseconds) {
  static std::vector<double> readings;
  const auto program = [] {
    SOUNDS::Reset();
    readings.clear();
    for (int i = 0; i < 40; ++i) {
      SOUNDS::PlayTone(static_cast<int16_t>(i % 3 == 0 ? 0 : 300 + 7 * i), 0.3f + 0.17f * i);
      readings.push_back(platform::TimeOfDay());
    }
    SOUNDS::PlayMusic("MF T200 L32 CDEFGAB");
    readings.push_back(platform::TimeOfDay());
  };
  platform::HeadlessHost eachMillisecond(43200.003, {});
  const auto slow = platform::RunHeadless(eachMillisecond, program, &SOUNDS::Player(), nullptr);
  const std::vector<double> slowReadings = readings;
  const auto fast = platform::RunHeadless(43200.003, {}, program, &SOUNDS::Player(), nullptr);
  EXPECT_EQ(readings, slowReadings);
  EXPECT_EQ(fast.elapsed, slow.elapsed);
  EXPECT_GT(slow.elapsed, milliseconds(1000));  // the waits were long
  ASSERT_EQ(fast.tones.size(), slow.tones.size());
  for (size_t i = 0; i < fast.tones.size(); ++i) EXPECT_EQ(fast.tones[i].ticks, slow.tones[i].ticks) << i;
}

// Waits on the clock that start mid-hundredth, end on a change of the reading,
// pass midnight, or end at once, a tone sounding meanwhile: in one go they
// return the same readings, take the same time and give the speaker the same
// time as reads one by one.
TEST(RunHeadless, AWaitOnTheClockInOneGoTakesTheSameMilliseconds) {
  static std::vector<double> readings;
  static std::vector<milliseconds> ends;
  const auto program = [] {
    SOUNDS::Reset();
    readings.clear();
    ends.clear();
    SOUNDS::PlayMusic("MB");
    SOUNDS::PlayTone(440, 40);  // outlasts the waits
    for (const double limit : {0.0, 0.004, 0.01, 0.5, 1.23}) {
      const double start = platform::TimeOfDay();
      readings.push_back(platform::ReadClockUntil([&](double r) { return r - start > limit || r < start; }));
      ends.push_back(std::chrono::duration_cast<milliseconds>(
          static_cast<platform::HeadlessHost*>(platform::CurrentHost())->Elapsed()));
    }
    SOUNDS::PlayMusic("MF");  // waits for the rest of the first tone
    SOUNDS::PlayTone(660, 1);
    readings.push_back(platform::TimeOfDay());
  };
  for (const double clock : {43200.0, 43200.003, 86399.985, 86397.3}) {
    platform::HeadlessHost eachMillisecond(clock, {});
    const auto slow = platform::RunHeadless(eachMillisecond, program, &SOUNDS::Player(), nullptr);
    const std::vector<double> slowReadings = readings;
    const std::vector<milliseconds> slowEnds = ends;
    const auto fast = platform::RunHeadless(clock, {}, program, &SOUNDS::Player(), nullptr);
    EXPECT_EQ(readings, slowReadings) << clock;
    EXPECT_EQ(ends, slowEnds) << clock;
    EXPECT_EQ(fast.elapsed, slow.elapsed) << clock;
    EXPECT_GT(slow.elapsed, milliseconds(2000)) << clock;  // the first tone's end
  }
}

class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-output-file-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string At(const std::string& name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir;
};

// Through a link the file it leads to is replaced, keeping its mode, also what
// the umask would take away; the link stays a link, and no temporary file is left.
TEST_F(OutputFile, ReplacesTheFileALinkLeadsToKeepingItsMode) {
  std::ofstream(At("real")) << "old and longer";
  ASSERT_EQ(chmod(At("real").c_str(), 0666), 0);
  std::filesystem::create_symlink("real", At("link"));
  std::string error;
  const mode_t mask = umask(022);
  const bool written = platform::WriteOutputFile(At("link"), "new", error);
  umask(mask);
  ASSERT_TRUE(written) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(At("link")));
  EXPECT_EQ(Read(At("real")), "new");
  struct stat st {};
  ASSERT_EQ(stat(At("real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

// A pipe whose reader takes nothing, or whose writer gives nothing, fails after
// the timeout, saying so.
TEST_F(OutputFile, PipesThatStallFailAfterTheTimeout) {
  const std::string pipe = At("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto timeout = std::chrono::milliseconds(200);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
  ASSERT_GE(reader, 0);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::WriteOutputFile(pipe, std::string(1 << 20, 'x'), error, timeout));
  EXPECT_EQ(error, "it took nothing for 200 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  close(reader);

  const int writer = open(pipe.c_str(), O_RDWR);  // a writer that never writes
  ASSERT_GE(writer, 0);
  std::string contents;
  EXPECT_EQ(platform::ReadInputFile(pipe, 100, contents, error, timeout), platform::ReadOutcome::kFailed);
  EXPECT_EQ(error, "no program wrote to it within 200 ms");
  ASSERT_EQ(write(writer, "ab", 2), 2);  // a little, then nothing more
  EXPECT_EQ(platform::ReadInputFile(pipe, 100, contents, error, timeout), platform::ReadOutcome::kFailed);
  EXPECT_EQ(error, "it gave nothing for 200 ms");
  close(writer);
}

// Reading stops one byte past the limit, so an endless device is refused at once.
TEST_F(OutputFile, ReadsUpToTheLimitAndNoFurther) {
  const struct {
    std::string bytes;
    platform::ReadOutcome outcome;
    // clang-format off
  } cases[] = {
      {"", platform::ReadOutcome::kRead},
      {std::string(100, 'k'), platform::ReadOutcome::kRead},
      {std::string(101, 'k'), platform::ReadOutcome::kTooLong},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::ofstream(At("keys"), std::ios::binary | std::ios::trunc) << c.bytes;
    std::string contents, error;
    EXPECT_EQ(platform::ReadInputFile(At("keys"), 100, contents, error), c.outcome) << c.bytes.size();
    if (c.outcome == platform::ReadOutcome::kRead) {
      EXPECT_EQ(contents, c.bytes);
    }
  }
  std::string contents, error;
  EXPECT_EQ(platform::ReadInputFile("/dev/zero", 100, contents, error), platform::ReadOutcome::kTooLong);
  EXPECT_EQ(platform::ReadInputFile(dir.string(), 100, contents, error), platform::ReadOutcome::kFailed);
  EXPECT_EQ(error, std::strerror(EISDIR));
}

}  // namespace
