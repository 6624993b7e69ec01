// Keeping and continuing: every golden row cut short at three points and
// continued with the rest of its keys comes to the row's outputs; a window run
// keeps its game when it is closed mid-game and removes it at the game's end;
// a kept game that cannot be continued is moved aside and a new game starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "env_var.h"
#include "golden_rows.h"
#include "kept_folder.h"
#include "platform/cli/command_line.h"
#include "platform/cli/kept_session.h"
#include "platform/headless/headless.h"
#include "platform/memory_printer.h"
#include "platform/pc/clock_text.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/record/continue.h"
#include "platform/record/record.h"
#include "platform/run_program.h"
#include "platform/stop_signals.h"
#include "platform/tone_lines.h"
#include "run_frontend.h"
#include "test_files.h"
#include "tone_log_hash.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

// ---- Golden rows cut short and continued

using goldenrows::kGolden;
using goldenrows::Row;
using goldenrows::Rows;

std::unique_ptr<platform::MemoryPrinter> RowPrinter(const std::string& spec, long taken = 0) {
  if (spec == "none") return nullptr;
  auto printer = std::make_unique<platform::MemoryPrinter>();
  if (spec.rfind("fail@", 0) == 0) {
    const size_t colon = spec.find(':');
    printer->failAfter = std::stol(spec.substr(5, colon - 5)) - taken;
    printer->failError = std::stoi(spec.substr(colon + 1));
  }
  return printer;
}

// Where the first part of a run is cut short, as a window closed there would:
// at the key read after so many keys, at the Nth clock read, or at the Nth
// write to the printer (a close while the printer is busy).
struct Cut {
  size_t keys = SIZE_MAX;
  long clockRead = -1;
  long printerWrite = -1;
};

const runtime::ProgramEnd kClosed{runtime::ProgramEnd::Reason::kWindowClosed};

class CuttingMachine : public platform::HeadlessHost {
 public:
  CuttingMachine(double clock, std::vector<platform::ScriptStep> steps, Cut cut)
      : HeadlessHost(clock, std::move(steps)), cut_(cut) {}
  std::string NextKey() override {
    if (keysTaken == cut_.keys) throw kClosed;
    std::string key = HeadlessHost::NextKey();
    if (!key.empty()) {
      ++keysTaken;
      lastKeyAt = Elapsed();
    }
    return key;
  }
  double TimeOfDay() override {
    if (++clockReads_ == cut_.clockRead) throw kClosed;
    return HeadlessHost::TimeOfDay();
  }
  size_t keysTaken = 0;
  nanoseconds lastKeyAt{0};

 private:
  Cut cut_;
  long clockReads_ = 0;
};

class CuttingPrinter : public platform::PrinterPort {
 public:
  CuttingPrinter(platform::PrinterPort& inner, long cutAt) : inner_(inner), cutAt_(cutAt) {}
  void Open() override { inner_.Open(); }
  void Write(std::string_view bytes) override {
    if (++writes == cutAt_) throw kClosed;
    inner_.Write(bytes);
  }
  long writes = 0;

 private:
  platform::PrinterPort& inner_;
  long cutAt_;
};

// The steps after the keys taken, the waits before the next key shortened by
// the time that passed since the last one: the rest of the script as a player
// would go on typing.
std::vector<platform::ScriptStep> RestOfScript(const std::vector<platform::ScriptStep>& steps, size_t keysTaken,
                                               nanoseconds sinceLastKey) {
  size_t i = 0;
  for (size_t keys = 0; i < steps.size() && keys < keysTaken; ++i) keys += steps[i].key.empty() ? 0 : 1;
  nanoseconds waits{0};
  for (; i < steps.size() && steps[i].key.empty(); ++i) {
    waits += nanoseconds(std::llround(steps[i].waitSeconds * 1e9));
  }
  std::vector<platform::ScriptStep> rest;
  if (waits > sinceLastKey) rest.push_back({{}, static_cast<double>((waits - sinceLastKey).count()) / 1e9});
  rest.insert(rest.end(), steps.begin() + static_cast<std::ptrdiff_t>(i), steps.end());
  return rest;
}

std::string DisplayLine() {
  const platform::VideoMemory& v = platform::Video();
  if (v.mode == 9) {
    return "[mode 9, page " + std::to_string(v.activePage) + " drawn, page " + std::to_string(v.visiblePage) + " shown";
  }
  return "[mode " + std::to_string(v.mode) + ", " + std::to_string(v.columns) + " columns";
}

struct Split {
  const char* name;
  Cut (*where)(size_t keys, long writes);
};

// clang-format off
const Split kSplits[] = {
    {"AfterTheReadyQuestion", [](size_t, long) { return Cut{2, -1, -1}; }},
    {"MidGame",               [](size_t keys, long) { return Cut{2 + (keys > 2 ? (keys - 2) / 2 : 0), -1, -1}; }},
    // Where the row prints, half-way through its chart; else in the title's tunes.
    {"DuringAPrint",          [](size_t, long writes) {
       return writes >= 2 ? Cut{SIZE_MAX, -1, writes / 2} : Cut{SIZE_MAX, 5000, -1}; }},
};
// clang-format on

class ContinuedGolden : public testing::TestWithParam<std::tuple<Row, int>> {};

TEST_P(ContinuedGolden, ComesToTheRowsOutputs) {
  const Row& row = std::get<0>(GetParam());
  const Split& split = kSplits[std::get<1>(GetParam())];
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(row.clock, clock)) << row.clock;
  const std::vector<platform::ScriptStep> steps = platform::ParseKeyScript(row.keys);
  const size_t keys =
      static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const auto& s) { return !s.key.empty(); }));

  // How many writes the row's chart takes, to cut it half-way.
  long writes = 0;
  {
    std::unique_ptr<platform::MemoryPrinter> paper = RowPrinter(row.printer);
    std::optional<CuttingPrinter> counting;
    if (paper) counting.emplace(*paper, -1);
    platform::RunHeadless(clock, steps, Game, &SOUNDS::Player(), counting ? &*counting : nullptr);
    if (counting) writes = counting->writes;
  }
  const Cut cut = split.where(keys, writes);

  // The first part, recorded as a window run records it, cut short.
  std::unique_ptr<platform::MemoryPrinter> firstPaper = RowPrinter(row.printer);
  std::optional<CuttingPrinter> cutting;
  if (firstPaper) cutting.emplace(*firstPaper, cut.printerWrite);
  platform::Recorder recorder("test", clock, SOUNDS::Player());
  CuttingMachine first(clock, steps, cut);
  ASSERT_EQ(
      platform::RunHeadless(first, recorder.Around(Game), &recorder.Speaker(), cutting ? &*cutting : nullptr).status,
      0);
  platform::Recording recording;
  std::string error;
  ASSERT_TRUE(platform::ParseRecording(recorder.Text(), "test", recording, error)) << error;

  // Once through to find where it stops, then continued with the rest of the keys.
  double at = 0;
  {
    platform::Continuer trial(recording, SOUNDS::Player(), platform::Continuer::LiveClock::kSet);
    platform::MachineScope none(nullptr, &SOUNDS::Player(), nullptr);
    platform::RunProgram(trial.Around(Game));
    ASSERT_EQ(trial.OutOfStep(), "");
    at = trial.ContinuedAt();
  }
  EXPECT_NEAR(at, std::fmod(clock + std::chrono::duration<double>(first.Elapsed()).count(), 86400), 1e-9);
  const std::string firstBytes = firstPaper ? firstPaper->bytes : "";
  std::unique_ptr<platform::MemoryPrinter> paper = RowPrinter(row.printer, static_cast<long>(firstBytes.size()));
  platform::Continuer continuer(std::move(recording), SOUNDS::Player(), platform::Continuer::LiveClock::kSet);
  const platform::HeadlessResult r =
      platform::RunHeadless(at, RestOfScript(steps, first.keysTaken, first.Elapsed() - first.lastKeyAt),
                            continuer.Around(Game), &continuer.FrontendSpeaker(), paper.get());
  ASSERT_EQ(r.status, 0) << "error " << r.errorNumber;
  EXPECT_EQ(continuer.OutOfStep(), "");

  const std::string screen = Slurp(kGolden + row.name + ".screen");
  EXPECT_EQ(r.screenText + DisplayLine(), screen.substr(0, r.screenText.size() + DisplayLine().size()));
  EXPECT_EQ(ToneLogHash(platform::ToneLines(r.tones)), Slurp(kGolden + row.name + ".tones"));
  EXPECT_EQ(firstBytes + (paper ? paper->bytes : ""), Slurp(kGolden + row.name + ".printer"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ContinuedGolden, testing::Combine(testing::ValuesIn(Rows()), testing::Range(0, 3)),
                         [](const testing::TestParamInfo<std::tuple<Row, int>>& p) {
                           return std::get<0>(p.param).name + "_" + kSplits[std::get<1>(p.param)].name;
                         });

// ---- The clock across the handover

// Notes each reading the program is handed, and whether it came live.
class WatchingHost : public platform::Host {
 public:
  explicit WatchingHost(std::function<bool()> live) : live_(std::move(live)) {}
  std::function<void()> Around(std::function<void()> program) {
    return [this, program] {
      inner_ = platform::CurrentHost();
      platform::MachineScope scope(this, platform::Speaker(), platform::Printer());
      program();
    };
  }
  std::string NextKey() override { return inner_->NextKey(); }
  double TimeOfDay() override {
    const double t = inner_->TimeOfDay();
    readings.push_back({t, live_()});
    return t;
  }
  void KeepAlive() override { inner_->KeepAlive(); }
  void LetTimePass() override { inner_->LetTimePass(); }
  std::vector<std::pair<double, bool>> readings;

 private:
  std::function<bool()> live_;
  platform::Host* inner_ = nullptr;
};

double Apart(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 86400 - d);
}

// A window's clock reads the wall clock: continued hours later, its readings
// are offset to follow the recorded ones, and go on past midnight as they
// would have in one go.
TEST(Continue, TheLiveClockFollowsTheRecordedOneAcrossMidnight) {
  const double start = 23 * 3600 + 59 * 60 + 25;  // the title ends at about 23:59:57
  const std::string rest = "{wait 20}*{enter}{enter}y";
  WatchingHost whole([] { return true; });
  const platform::HeadlessResult one = platform::RunHeadless(start, platform::ParseKeyScript("nY" + rest),
                                                             whole.Around(Game), &SOUNDS::Player(), nullptr);

  platform::Recorder recorder("test", start, SOUNDS::Player());
  platform::RunHeadless(start, platform::ParseKeyScript("nY"), recorder.Around(Game), &recorder.Speaker(), nullptr);
  platform::Recording recording;
  std::string error;
  ASSERT_TRUE(platform::ParseRecording(recorder.Text(), "test", recording, error)) << error;

  platform::Continuer continuer(std::move(recording), SOUNDS::Player(), platform::Continuer::LiveClock::kOffset);
  WatchingHost watch([&] { return continuer.HandedOver(); });
  const double later = 10 * 3600;  // the wall clock when the game is continued
  const platform::HeadlessResult continued =
      platform::RunHeadless(later, platform::ParseKeyScript(rest), continuer.Around(watch.Around(Game)),
                            &continuer.FrontendSpeaker(), nullptr);
  ASSERT_TRUE(continuer.HandedOver());
  EXPECT_EQ(continued.screenText, one.screenText);

  const auto live = std::find_if(watch.readings.begin(), watch.readings.end(), [](const auto& r) { return r.second; });
  ASSERT_NE(live, watch.readings.end());
  ASSERT_NE(live, watch.readings.begin());
  const size_t first = static_cast<size_t>(live - watch.readings.begin());
  ASSERT_LT(first, whole.readings.size());
  // The same readings up to the handover, and then within a hundredth of one go's.
  EXPECT_EQ(watch.readings[first - 1].first, whole.readings[first - 1].first);
  EXPECT_LT(Apart(live->first, whole.readings[first].first), 0.02)
      << live->first << " against " << whole.readings[first].first << " in one go";
  EXPECT_LT(Apart(watch.readings.back().first, whole.readings.back().first), 0.02)
      << watch.readings.back().first << " against " << whole.readings.back().first << " in one go";
  EXPECT_GT(watch.readings[first - 1].first, 86000);  // before midnight
  EXPECT_LT(live->first, 100);                        // after it
}

// ---- Keeping, through the command line with a window that closes

std::string g_version;

// The window of the tests: the headless machine whose last key is followed by
// the window's close, and the screen's text as it was then.
struct WindowRun {
  int status = 0;
  std::string err, screen;
};

// signal: instead of the close, a stop signal after the last key.
WindowRun Window(std::vector<std::string> args, const std::string& keys, int signal = 0) {
  class ClosingMachine : public platform::HeadlessHost {
   public:
    ClosingMachine(double clock, std::vector<platform::ScriptStep> steps, int signal)
        : HeadlessHost(clock, std::move(steps), Waits::kInOneGo), signal_(signal) {}
    std::string NextKey() override {
      try {
        return HeadlessHost::NextKey();
      } catch (const runtime::ProgramEnd& e) {
        if (e.reason != runtime::ProgramEnd::Reason::kKeysExhausted) throw;
        if (signal_ == 0) throw kClosed;
        raise(signal_);
        platform::EndIfStopSignalled();
        throw;
      }
    }

   private:
    int signal_;
  };
  WindowRun run;
  const platform::WindowedRun windowed = [&](const platform::Options&, const std::function<void()>& program,
                                             platform::SpeakerPort& speaker, platform::PrinterPort* printer) {
    ClosingMachine machine(43200, platform::ParseKeyScript(keys), signal);
    platform::MachineScope scope(&machine, &speaker, printer);
    const platform::ProgramOutcome outcome = platform::RunProgram(program);
    run.screen = platform::ScreenText();
    return outcome.status;
  };
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  run.status = platform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), Game, SOUNDS::Player(), windowed);
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

CommandRun CommandLine(std::vector<std::string> args) { return ::CommandLine(std::move(args), Game); }

std::string HeadlessScreen(const std::string& keys) {
  return platform::RunHeadless(43200, platform::ParseKeyScript(keys), Game, &SOUNDS::Player(), nullptr).screenText;
}

class Keeping : public testing::Test {
 protected:
  Keeping()
      : dir_(fs::path(testing::TempDir()) / ("kavelin-keep-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name())),
        state_("XDG_STATE_HOME", (fs::remove_all(dir_), fs::create_directories(dir_), dir_.string())),
        config_("XDG_CONFIG_HOME", (dir_ / "no-config").string()),
        kept_(dir_ / "kavelin") {}
  ~Keeping() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Kept(const std::string& name = "session.rec") const { return (kept_ / name).string(); }
  static std::string Version() {
    const CommandRun v = CommandLine({"--version"});
    return v.out.substr(8, v.out.size() - 9);  // "kavelin X\n"
  }

  fs::path dir_;
  EnvVar state_, config_;
  fs::path kept_;
};

TEST_F(Keeping, AGameClosedIsKeptContinuedWholeAndGoneAtItsOwnEnd) {
  const WindowRun first = Window({}, "nY");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "kavelin: the game is kept; kavelin --continue picks it up\n");
  ASSERT_TRUE(fs::exists(Kept()));

  const WindowRun second = Window({"--continue"}, "*{enter}{enter}y");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "kavelin: the game is kept; kavelin --continue picks it up\n");
  EXPECT_EQ(second.screen, HeadlessScreen("nY*{enter}{enter}y"));

  // Kept twice, it replays whole.
  const std::string text = (dir_ / "screen.txt").string();
  const CommandRun replay = CommandLine({"--headless", "--replay", Kept(), "--screen-text", text});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(Slurp(text), second.screen);

  const WindowRun last = Window({"--continue"}, "12{esc}");
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.err, "");
  EXPECT_FALSE(fs::exists(Kept()));
}

TEST_F(Keeping, AStopSignalKeepsTheGameAsACloseDoes) {
  const WindowRun run = Window({}, "nY", SIGTERM);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.err, "kavelin: the game is kept; kavelin --continue picks it up\n");
  EXPECT_EQ(Window({"--continue"}, "").screen, HeadlessScreen("nY"));
}

TEST_F(Keeping, FromTheReadyQuestionUntilTheProgramEnds) {
  // clang-format off
  const struct { const char* keys; bool kept; } kCases[] = {
      {"",   false},  // closed in the title
      {"n",  true},   // at the ready question
      {"nn", false},  // N there ends the program
  };
  // clang-format on
  for (const auto& c : kCases) {
    fs::remove_all(kept_);
    const WindowRun run = Window({}, c.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::exists(Kept()), c.kept) << "keys '" << c.keys << "'";
    EXPECT_EQ(run.err.empty(), !c.kept) << run.err;
  }
}

TEST_F(Keeping, AKeptGameThatCannotBeContinuedIsMovedAsideAndANewGameStarts) {
  const std::string header = "kavelin-record 1 kavelin " + Version() + "\nstart 12:00:00.00 printer\n";
  ASSERT_EQ(Window({}, "nn").status, 0);  // a whole game, recorded
  // clang-format off
  const struct { const char* name; std::string text; const char* why; } kCases[] = {
      {"another version", "kavelin-record 1 kavelin 0.0.1\nstart 12:00:00.00 printer\nend\n", "recorded by kavelin 0.0.1"},
      {"damaged",         header + "t 3 43200 @1000000\nbogus\nend\n",                      "damaged: 'bogus'"},
      {"cut short",       header + "t 3 43200 @1000000\n",                                    "stops short"},
      {"out of step",     header + "k 6e\nend\n",                                            "asked for a clock reading"},
  };
  // clang-format on
  for (const auto& c : kCases) {
    fs::remove_all(kept_);
    fs::create_directories(kept_);
    std::ofstream(Kept(), std::ios::binary) << c.text;
    const WindowRun run = Window({"--continue"}, "n");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_NE(run.err.find("kavelin: the kept game cannot be continued ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("it is moved to " + Kept() + ".bad and a new game starts\n"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(Kept() + ".bad"), c.text) << c.name;
    // The new game, closed at the ready question, is kept in its place.
    EXPECT_NE(run.screen.find("Are you ready to play"), std::string::npos) << c.name;
    EXPECT_TRUE(fs::exists(Kept())) << c.name;
  }
}

TEST_F(Keeping, TwoProgramsNeverWriteOverEachOthersGame) {
  ASSERT_EQ(Window({}, "nY").status, 0);
  const std::string firstGame = Slurp(Kept());
  // A second program, started while the first game was kept.
  const WindowRun second = Window({}, "yY");
  EXPECT_NE(second.err.find("a game is kept in " + Kept() + "; kavelin --continue picks it up"), std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find("the game is kept in " + Kept("session-2.rec") + ", beside another kept game"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(Slurp(Kept()), firstGame);
  // --continue picks up the one kept last; its end leaves the other.
  const WindowRun ended = Window({"--continue"}, "{esc}");
  EXPECT_FALSE(fs::exists(Kept("session-2.rec")));
  EXPECT_EQ(Slurp(Kept()), firstGame);
}

TEST_F(Keeping, AGameThatCannotBeKeptSaysSoAndChangesNothingElse) {
  fs::create_directories(dir_);
  std::ofstream(kept_) << "a file where the folder would be";
  const std::string record = (dir_ / "game.rec").string();
  const WindowRun run = Window({"--record", record}, "nY");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.rfind("kavelin: cannot keep the game: cannot make " + kept_.string() + ": ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(Slurp(record).find("\nk 59\nend\n"), std::string::npos);
}

TEST_F(Keeping, AHeadlessRunContinuesANamedRecordingWithMoreKeys) {
  const std::string record = (dir_ / "game.rec").string(), more = (dir_ / "more.rec").string();
  const std::string text = (dir_ / "screen.txt").string();
  ASSERT_EQ(CommandLine({"--headless", "--keys", "nY", "--record", record}).status, 0);
  const CommandRun run = CommandLine(
      {"--headless", "--continue", record, "--keys", "*{enter}{enter}y", "--screen-text", text, "--record", more});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Slurp(text), HeadlessScreen("nY*{enter}{enter}y"));
  const CommandRun replay = CommandLine({"--headless", "--replay", more, "--screen-text", text});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(Slurp(text), HeadlessScreen("nY*{enter}{enter}y"));
  EXPECT_FALSE(fs::exists(kept_)) << "a headless run keeps nothing";
}

TEST_F(Keeping, ANamedRecordingThatCannotBeContinuedIsRefusedAndLeftAsItIs) {
  const std::string bad = (dir_ / "bad.rec").string();
  std::ofstream(bad) << "kavelin-record 1 kavelin " << Version() << "\nstart 12:00:00.00 printer\nk 6e\nend\n";
  // clang-format off
  const struct { std::vector<std::string> args; int status; std::string says; } kCases[] = {
      {{"--headless", "--continue"},                          2, "--continue needs a FILE with --headless"},
      {{"--headless", "--continue", bad, "--clock", "01:00:00"}, 2, "--clock cannot be used with --continue"},
      {{"--continue", bad, "--replay", bad},                  2, "--replay cannot be used with --continue"},
      {{"--headless", "--continue", (dir_ / "none.rec").string()}, 2, "--continue " + (dir_ / "none.rec").string() + ", cannot read it"},
      {{"--headless", "--continue", bad},                     1, "--continue " + bad + ", line 3: the program asked for a clock reading"},
  };
  // clang-format on
  for (const auto& c : kCases) {
    const CommandRun run = CommandLine(c.args);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_EQ(run.err.rfind("kavelin: " + c.says, 0), 0u) << run.err;
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(bad + ".bad"));
  }
}

}  // namespace
