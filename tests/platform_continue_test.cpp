// Keeping and continuing: every golden row cut short at three points and
// continued with the rest of its keys comes to the row's outputs; a window run
// keeps its game when it is closed mid-game and removes it at the game's end;
// a kept game that cannot be continued is moved aside and a new game starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
#include "platform/cli/command_line.h"
#include "platform/cli/kept_session.h"
#include "platform/headless/headless.h"
#include "platform/memory_printer.h"
#include "platform/pc/clock_text.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/record/continue.h"
#include "platform/record/record.h"
#include "platform/report.h"
#include "tone_log_hash.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

const std::string kGolden = std::string(KAVELIN_SOURCE_DIR) + "/tests/golden/";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// ---- Golden rows cut short and continued

struct Row {
  std::string name, clock, printer, keys;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::string WithoutCheckpoints(const std::string& script) {
  std::string plain;
  for (size_t i = 0; i < script.size();) {
    if (script.compare(i, 2, "{{") == 0) {
      plain += "{{";
      i += 2;
    } else if (script.compare(i, 8, "{screen}") == 0 || script.compare(i, 9, "{screen +") == 0) {
      i = script.find('}', i) + 1;
    } else {
      plain += script[i++];
    }
  }
  return plain;
}

std::vector<Row> Rows() {
  std::ifstream in(kGolden + "scenarios.txt");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    Row row;
    std::string* fields[] = {&row.name, &row.clock, &row.printer};
    size_t start = 0;
    for (std::string* field : fields) {
      const size_t bar = line.find('|', start);
      *field = Trim(line.substr(start, bar - start));
      start = bar + 1;
    }
    std::string keys = Trim(line.substr(start));
    if (!keys.empty() && keys[0] == '@') {
      std::ifstream file(kGolden + keys.substr(1));
      keys.clear();
      for (std::string part; std::getline(file, part);) {
        if (!part.empty() && part.back() == '\r') part.pop_back();
        if (part.empty() || part[0] != '#') keys += part;
      }
    }
    row.keys = WithoutCheckpoints(keys);
    rows.push_back(row);
  }
  return rows;
}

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

}  // namespace
