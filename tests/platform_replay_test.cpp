// Record and replay: every golden row recorded headless and played back gives
// the outputs recorded beside it, and a recording that cannot be played is
// refused with the line where it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "SOUNDS/tone_queue.h"
#include "golden_rows.h"
#include "platform/cli/command_line.h"
#include "platform/headless/headless.h"
#include "platform/memory_printer.h"
#include "platform/pc/clock_text.h"
#include "platform/pc/keyscript.h"
#include "platform/record/record.h"
#include "platform/run_program.h"
#include "platform/stop_signals.h"
#include "platform/tone_lines.h"
#include "run_command.h"
#include "run_frontend.h"
#include "test_files.h"
#include "tone_log_hash.h"

namespace {

namespace fs = std::filesystem;

// Recording and replaying both run this in one process, so the reset must come before Main:
// without it the second run would start from the state the first one left behind.
void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

using goldenrows::kGolden;
using goldenrows::Row;
using goldenrows::Rows;

// The printer of a row: "ok", "none" or "fail@N:ERR".
std::unique_ptr<platform::MemoryPrinter> RowPrinter(const std::string& spec) {
  // A null pointer stands for no printer at all. The caller passes it on as it is and later
  // expects such a row to have printed nothing.
  if (spec == "none") return nullptr;
  auto printer = std::make_unique<platform::MemoryPrinter>();
  if (spec.rfind("fail@", 0) == 0) {
    // "fail@" is five characters long, so for "fail@40:27" the colon is at 7, substr(5, 2) gives a
    // failAfter of 40 and the rest gives a failError of 27. A spec without this prefix, such as
    // "ok", leaves the printer with its defaults.
    const size_t colon = spec.find(':');
    printer->failAfter = std::stol(spec.substr(5, colon - 5));
    printer->failError = std::stoi(spec.substr(colon + 1));
  }
  return printer;
}

class RecordedGolden : public testing::TestWithParam<Row> {};

// The recording goes through its text form on the way, so one row exercises the recorder, the
// parser and the replayer together. The replay is compared with the golden files and not with the
// first run, so a mistake made alike in both runs still shows.
TEST_P(RecordedGolden, ReplaysToTheRowsOutputs) {
  const Row& row = GetParam();
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(row.clock, clock)) << row.clock;
  std::unique_ptr<platform::MemoryPrinter> paper = RowPrinter(row.printer);
  // The recorder stands between the game and the tone player. The run below must therefore be
  // given recorder.Speaker() and not the player itself, or the speaker's time would not pass
  // through the recorder.
  platform::Recorder recorder("test", clock, SOUNDS::Player());
  const platform::HeadlessResult recorded = platform::RunHeadless(
      clock, platform::ParseKeyScript(row.keys), recorder.Around(Game), &recorder.Speaker(), paper.get());
  ASSERT_EQ(recorded.status, 0);
  const std::string text = recorder.Text();

  platform::Recording recording;
  std::string error;
  ASSERT_TRUE(platform::ParseRecording(text, "test", recording, error)) << error;
  // The replay gets a printer of its own with the same spec. Sharing the first one would mix the
  // bytes of both runs and carry over how far it had got towards failing.
  std::unique_ptr<platform::MemoryPrinter> replayPaper = RowPrinter(row.printer);
  platform::Replayer replayer(std::move(recording), SOUNDS::Player());
  // The key script is empty because the keys come from the recording, and the tone player is
  // passed directly since nothing is recorded this time.
  const platform::HeadlessResult replayed =
      platform::RunHeadless(clock, {}, replayer.Around(Game), &SOUNDS::Player(), replayPaper.get());
  // This is checked ahead of the outputs because a replay that lost step explains differences
  // further down. An empty string means that it kept step to the end.
  EXPECT_EQ(replayer.OutOfStep(), "");
  ASSERT_EQ(replayed.status, 0);

  const std::string screen = Slurp(kGolden + row.name + ".screen");
  // The golden file has a part after the screen that starts with "[" on a new line, and it is cut
  // off at the last such place. The + 1 keeps the line end: "A\n[B" has its match at 1, and
  // substr(0, 2) leaves "A\n".
  EXPECT_EQ(replayed.screenText, screen.substr(0, screen.rfind("\n[") + 1));
  EXPECT_EQ(ToneLogHash(platform::ToneLines(replayed.tones)), Slurp(kGolden + row.name + ".tones"));
  EXPECT_EQ(replayPaper ? replayPaper->bytes : "", Slurp(kGolden + row.name + ".printer"));
}

// The row's name becomes the test's name and also picks its golden files. GoogleTest wants these
// names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RecordedGolden, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

// The program's command line, with what it said on standard error and out.
using Outcome = CommandRun;

// The leading :: is needed: inside this namespace the plain name finds this one-argument function
// first, which hides the global one taking the program to run.
Outcome CommandLine(std::vector<std::string> args) { return ::CommandLine(std::move(args), Game); }

class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. If it
    // fails, dir_ stays empty and the destructor removes nothing.
    char name[] = "/tmp/kavelin-replay-XXXXXX";
    if (mkdtemp(name)) dir_ = name;
  }
  ~Scratch() {
    // With an error code, a failed removal is reported there and not thrown, which matters in a
    // destructor.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

TEST(Replay, TheCommandLineRecordsAndReplaysTheSameScreenAndTones) {
  Scratch dir;
  const Outcome recorded =
      CommandLine({"--headless", "--clock", "12:00:07", "--keys", "nY12{wait 3}34", "--printer", dir / "paper",
                   "--record", dir / "game.rec", "--screen-text", dir / "a.txt", "--tones", dir / "a.tones"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // Neither --clock nor --keys is given here: the start time, the keys and the wait all have to
  // come out of the recording.
  const Outcome replayed = CommandLine({"--headless", "--replay", dir / "game.rec", "--printer", dir / "paper",
                                        "--screen-text", dir / "b.txt", "--tones", dir / "b.tones"});
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(Slurp(dir / "b.txt"), Slurp(dir / "a.txt"));
  EXPECT_EQ(Slurp(dir / "b.tones"), Slurp(dir / "a.tones"));
  // Two equally empty screens would pass the comparisons above, so this makes sure that the typed
  // 1, 2 and 3 arrived. The literal is split because a hex escape takes in every hex digit after
  // it: "\xa02" would be read as one escape.
  EXPECT_NE(Slurp(dir / "a.txt")
                .find("[  1\xe2\x96\xa0"
                      "2\xe2\x96\xa0"
                      "3  ]"),
            std::string::npos)
      << Slurp(dir / "a.txt");
}

// Each case damages a good recording in one place or replaces it outright. The expected message
// counts lines from 1, while the indices into lines count from 0.
TEST(Replay, ARecordingThatCannotBePlayedIsRefusedWithItsLine) {
  Scratch dir;
  const std::string shown = CommandLine({"--version"}).out;
  const std::string version = shown.substr(8, shown.find('\n') - 8);  // after "kavelin "

  ASSERT_EQ(
      CommandLine({"--headless", "--keys", "nY1", "--printer", dir / "paper", "--record", dir / "good.rec"}).status, 0);
  const std::string good = Slurp(dir / "good.rec");
  std::vector<std::string> lines;
  // The condition appends an empty string and then reads into it, so the read that fails at the
  // end leaves one string too many, which pop_back takes off.
  for (std::istringstream in(good); std::getline(in, lines.emplace_back());) {
  }
  lines.pop_back();
  ASSERT_GE(lines.size(), 6u) << good;
  ASSERT_EQ(lines[0], "kavelin-record 1 kavelin " + version);
  const auto joined = [&](size_t from, size_t to, const std::string& middle = "") {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == from) text += middle;
      if (i < from || i >= to) text += lines[i] + "\n";
    }
    return text;
  };
  const std::string last = std::to_string(lines.size());  // the line of "end"
  // The cut within a line takes 7 bytes: 4 for "end\n", 1 for the line end before it and 2 from
  // the line before that. This is why that case expects the last line but one without its final
  // two characters.
  const struct {
    const char* what;
    // The two oversized counts are each one above a day: 86400 s is 86400000000000 ns, and at
    // 48000 samples a second it is 4147200000 samples.
    std::string text;
    std::string message;
  } cases[] = {
      {"another format", joined(0, 1, "kavelin-record 2 kavelin " + version + "\n"),
       "line 1: a recording in format 2 by kavelin " + version + "; this kavelin " + version +
           " replays format 1 only"},
      {"another program version", joined(0, 1, "kavelin-record 1 kavelin 0.9.7\n"),
       "line 1: recorded by kavelin 0.9.7; this is kavelin " + version + ", which replays only its own recordings"},
      {"not a recording", "tone 440 18\n", "line 1: not a recording of kavelin (no kavelin-record line)"},
      {"an empty file", "", "line 0: empty, not a recording of kavelin"},
      {"truncated at a line's end", joined(lines.size() - 1, lines.size()),
       "line " + last + ": the recording stops short: its end line is missing (a truncated file?)"},
      {"truncated within a line", good.substr(0, good.size() - 7),
       "line " + std::to_string(lines.size() - 1) + ": damaged: '" +
           lines[lines.size() - 2].substr(0, lines[lines.size() - 2].size() - 2) + "'"},
      {"a damaged count", joined(2, 3, "t x 43200\n"), "line 3: damaged: 't x 43200'"},
      {"a clock past midnight", joined(2, 3, "t 1 86400\n"), "line 3: damaged: 't 1 86400'"},
      {"an unknown line", joined(3, 3, "z 1\n"), "line 4: damaged: 'z 1'"},
      {"a bad start line", joined(1, 2, "start noon printer\n"),
       "line 2: damaged: 'start noon printer' (want start HH:MM:SS.hh printer|no-printer)"},
      {"more after the end", good + "k 0d\n",
       "line " + std::to_string(lines.size() + 1) + ": damaged: 'k 0d' after the end line"},
      {"more than a day of speaker time in one call", joined(2, 3, "t 1 43200 @86400000000001\n"),
       "line 3: damaged: 't 1 43200 @86400000000001' (more than a day of the speaker's time in one call)"},
      {"more than a day of samples in one call", joined(2, 3, "r 4147200001 48000\n"),
       "line 3: damaged: 'r 4147200001 48000' (more than a day of samples at 48000 a second in one call)"},
  };
  for (const auto& c : cases) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the command reads it. Truncating it keeps a longer earlier case from leaving its tail
    // behind.
    std::ofstream(dir / "bad.rec", std::ios::binary | std::ios::trunc) << c.text;
    const Outcome run = CommandLine({"--headless", "--replay", dir / "bad.rec", "--screen-text", dir / "out.txt"});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_EQ(run.err, "kavelin: --replay " + (dir / "bad.rec") + ", " + c.message + "\n") << c.what;
    // The whole recording has to be refused before any output is written. The cases share this
    // path, so a file made by one of them would show up here.
    EXPECT_FALSE(fs::exists(dir / "out.txt")) << c.what;
  }
}

// The first line of text that starts with `start`, replaced by `with`.
std::string Replaced(std::string text, const std::string& start, const std::function<std::string(std::string)>& with) {
  // The search includes the line end before the match, so the text's first line is never found,
  // and + 1 steps over that line end. A matching line must exist: without one, npos + 1 wraps to 0
  // and the first line would be replaced.
  const size_t at = text.find("\n" + start) + 1;
  const size_t end = text.find('\n', at);
  return text.replace(at, end - at, with(text.substr(at, end - at)));
}

// Both altered recordings are well formed, so they pass the parser and fail only once the game
// asks for something else. That is why the status is 1 here, where a recording that cannot be
// parsed gives 2.
TEST(Replay, AnotherGamesRecordingGoesOutOfStepAndSaysWhere) {
  Scratch dir;
  ASSERT_EQ(CommandLine({"--headless", "--keys", "nYP1", "--printer", dir / "paper", "--record", dir / "r.rec"}).status,
            0);
  const std::string good = Slurp(dir / "r.rec");
  const size_t write = good.find("\npw ");  // the chart's first write: "pw N ok"
  ASSERT_NE(write, std::string::npos) << good;
  // The offset is that of the line end before "pw ", so 4 characters are skipped to reach the
  // number, and stoi stops at the space after it.
  const int bytes = std::stoi(good.substr(write + 4));
  const std::string writeLine = std::to_string(std::count(good.begin(), good.begin() + write, '\n') + 2);
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"the first reading of the clock made a keyboard poll", Replaced(good, "t ", [](auto) { return "p 1"; }),
       "line 3: the program asked for a clock reading where the recording has a keyboard poll"},
      {"a write to the printer one byte short",
       Replaced(good, "pw ", [&](auto) { return "pw " + std::to_string(bytes - 1) + " ok"; }),
       "line " + writeLine + ": the program asked for a write to the printer where the recording has a write to the " +
           "printer of " + std::to_string(bytes - 1) + " bytes"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "bad.rec", std::ios::binary | std::ios::trunc) << c.text;
    const Outcome run = CommandLine({"--headless", "--replay", dir / "bad.rec", "--printer", dir / "paper2"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err,
              "kavelin: --replay " + (dir / "bad.rec") + ", " + c.message + "; it is not a recording of this game\n")
        << c.what;
  }
}

// The printer's bytes go to the replay's printer while the program hears the
// recorded answers; a printer of the replay that fails is named and the game
// goes on as recorded.
TEST(Replay, ThePrinterOfTheReplayGetsTheBytesAndTheProgramTheRecordedAnswers) {
  Scratch dir;
  ASSERT_EQ(
      CommandLine({"--headless", "--keys", "nYP1", "--printer", dir / "paper", "--record", dir / "chart.rec"}).status,
      0);
  const Outcome copied = CommandLine({"--headless", "--replay", dir / "chart.rec", "--printer", dir / "copy"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(Slurp(dir / "copy"), Slurp(dir / "paper"));
  // Without this, a game that printed nothing would pass the comparison of the two files.
  ASSERT_NE(Slurp(dir / "paper"), "");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Each write to /dev/full fails for want of space. The recorded answers were those of a printer
  // that worked, so the game must still end with status 0 while standard error names the failure.
  const Outcome full = CommandLine({"--headless", "--replay", dir / "chart.rec", "--printer", "/dev/full"});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.err.find(
                "kavelin: the printer of the replay failed (Error 27: Out of paper); the replay goes on as recorded\n"),
            std::string::npos)
      << full.err;
}

// A host that answers at once and never rests: the pace is the replay's own.
class EagerHost : public platform::Host {
 public:
  // An empty string means that no key is waiting.
  std::string NextKey() override { return {}; }
  // The recording's last reading is 1, so a 0 reaching the program would show that the host was
  // asked in place of the recording.
  double TimeOfDay() override { return 0; }
};

// A paced replay waits for the recorded time: the clock's readings since the
// first, across midnight, or the speaker's time with a device's samples.
// A frontend asks its speaker how long it may rest and whether a sound device
// may rest: a recorded run (every window run keeps its recording) must hear the
// tone player's answers, or it never rests.
TEST(Record, TheRecordedSpeakerAnswersAsTheTonePlayerDoes) {
  // A player whose answers are easily told apart. Its quiet time shrinks by whatever it is given,
  // so Quiet() also shows how much time the recorder has passed on.
  struct Answering final : platform::SpeakerPort {
    void AdvanceTime(std::chrono::nanoseconds elapsed) override { given += elapsed; }
    void RenderSamples(float*, size_t, int) override {}
    std::chrono::nanoseconds Quiet() const override { return std::chrono::milliseconds(5) - given; }
    uint64_t Changes() const override { return 7; }
    bool Sounding() const override { return sounding; }
    void StartLog() override {}
    std::vector<platform::ToneEntry> TakeLog() override { return {}; }
    std::chrono::nanoseconds given{0};
    bool sounding = true;
  } player;
  // The last argument is the quantum: time is handed to the player in whole milliseconds, and the
  // remainder is kept back.
  platform::Recorder recorder("test", 43200, player, std::chrono::milliseconds(1));
  platform::SpeakerPort& speaker = recorder.Speaker();
  EXPECT_EQ(speaker.Quiet(), std::chrono::milliseconds(5));
  EXPECT_EQ(speaker.Changes(), 7u);
  EXPECT_TRUE(speaker.Sounding());
  // Changing the answer midway shows that the recorder asks the player each time and does not keep
  // an earlier reply.
  player.sounding = false;
  EXPECT_FALSE(speaker.Sounding());
  // 1.4 ms given: 1 ms reaches the player, 0.4 ms waits for the next quantum and
  // counts against the quiet time.
  speaker.AdvanceTime(std::chrono::microseconds(1400));
  EXPECT_EQ(player.given, std::chrono::milliseconds(1));
  // The player itself would say 5 - 1 = 4 ms. The recorder takes off the 0.4 ms it still holds,
  // which leaves 3.6 ms.
  EXPECT_EQ(speaker.Quiet(), std::chrono::microseconds(3600));
  EXPECT_FALSE(platform::SilentSpeaker().Sounding());
}

TEST(Replay, APacedReplayKeepsTheRecordedTimeAcrossMidnightAndOfTheDevicesSamples) {
  platform::Recording recording;
  std::string error;
  // The program below has to make the same calls in the same order: a reading of the clock, a
  // wait, then another reading. The samples between them stand for 24000 / 48000 = 0.5 s.
  ASSERT_TRUE(
      platform::ParseRecording("kavelin-record 1 kavelin test\nstart 23:59:59.90 no-printer\n"
                               "t 1 86399.9\nr 24000 48000\nw 1\nt 1 1\nend\n",
                               "test", recording, error))
      << error;
  platform::SilentSpeaker speaker;
  platform::Replayer replayer(std::move(recording), speaker, true);
  EagerHost host;
  using Clock = std::chrono::steady_clock;
  double waited = 0, lastReading = 0;
  const auto program = [&] {
    platform::TimeOfDay();
    // Timing starts after the first reading because the pace is measured from that one.
    const Clock::time_point start = Clock::now();
    platform::LetTimePass();
    waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(platform::TimeOfDay(), 1);
    lastReading = std::chrono::duration<double>(Clock::now() - start).count();
  };
  platform::MachineScope scope(&host, &speaker, nullptr);
  EXPECT_EQ(platform::RunProgram(replayer.Around(program)).status, 0);
  EXPECT_EQ(replayer.OutOfStep(), "");
  // Only lower bounds are checked, since a busy machine can lengthen a wait but not shorten it.
  // The second one is counted from the same start: 0.1 s to midnight and 1 s after it make 1.1 s,
  // and both leave 0.05 s to spare.
  EXPECT_GE(waited, 0.45);       // half a second of samples
  EXPECT_GE(lastReading, 1.05);  // 23:59:59.90 to 00:00:01
}

// Loops whose length comes from a recording end on a stop signal: the time a
// line gives the speaker, and the samples a device took.
TEST(Replay, AStopSignalEndsTheLongLoopsOfOneLine) {
  {
    // This has to exist before the signal is raised, as SIGTERM would otherwise end the test
    // program itself. The block limits it to the queue's part of the test.
    platform::StopSignals signals;
    std::raise(SIGTERM);
    SOUNDS::detail::ToneQueue queue;
    queue.Append({true, 440, 18});
    queue.Advance(INT64_MAX);  // 292 years, a second a step
    // The tone would have been over long before the full time had passed, so finding it unfinished
    // shows that Advance returned early.
    EXPECT_FALSE(queue.PlayedOut());
  }
  Scratch dir;
  const std::string shown = CommandLine({"--version"}).out;  // "kavelin VERSION"
  // The header carries this program's own version, since any other is refused. 86400000000 samples
  // at 1000000 a second are exactly one day, the most that one call may hold.
  std::ofstream(dir / "day.rec") << "kavelin-record 1 " << shown.substr(0, shown.find('\n'))
                                 << "\nstart 12:00:00.00 no-printer\nr 86400000000 1000000\nt 1 43200\nend\n";
  const auto began = std::chrono::steady_clock::now();
  // timeout sends SIGTERM after half a second and SIGKILL ten seconds later if the program is
  // still there. --preserve-status passes on the program's own status, where timeout would
  // otherwise report 124.
  const testcommand::Outcome run =
      testcommand::RunCommand("timeout --preserve-status -k 10 0.5 " + std::string(KAVELIN_BINARY) +
                              " --headless --replay " + (dir / "day.rec"));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.out;
  // The limit lies well under the ten seconds before SIGKILL, so a program that had to be killed
  // fails here too.
  EXPECT_LT(took, 5) << "a day of samples at 1 MHz held the end back";
}

TEST(Replay, OptionsThatTheRecordingAnswersAreRefused) {
  // The first three cases name a file "r" that the test does not make, so the clash of options has
  // to be reported ahead of any failure to read it.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--headless", "--replay", "r", "--keys", "y"},
            "--keys cannot be used with --replay, which plays the recorded keys and clock"},
           {{"--headless", "--replay", "r", "--clock", "12:00:00"},
            "--clock cannot be used with --replay, which plays the recorded keys and clock"},
           {{"--headless", "--replay", "r", "--record", "s"}, "--record and --replay cannot be used together"},
           {{"--headless", "--replay", "/no/such/file"},
            "cannot read --replay /no/such/file: No such file or directory"},
       }) {
    const Outcome run = CommandLine(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, "kavelin: " + message + "\n");
  }
}

}  // namespace
