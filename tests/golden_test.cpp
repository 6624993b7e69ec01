// Golden scenarios: each row of tests/golden/scenarios.txt is a whole headless
// run (start time, printer, key script); its screens, tone log and printer bytes
// must equal the outputs recorded beside it, which were reviewed by hand once.
// KAVELIN_GOLDEN_UPDATE=1 records them afresh instead of comparing.
//
// A key script may hold screen checkpoints: "{screen}" takes the screen at the
// first keyboard read after the keys before it, "{screen +S}" at the first clock
// or keyboard read S seconds after the key before it was taken (or after the
// start). Checkpoint k of row NAME is kept in NAME.k.screen, the final screen in
// NAME.screen. Each screen file is the 25 text lines of the visible page and a
// last line saying how the display stood (and, for the final screen, how the
// run ended).
//
// On a mismatch the actual outputs, the whole tone log included, are written to
// KAVELIN_GOLDEN_ACTUAL (default: a directory under the test temp dir).
// KAVELIN_GOLDEN_REVIEW=DIR also writes a PNG of each screen and the whole tone
// log there, for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "platform/pc/clock_text.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/tone_lines.h"
#include "runtime/error.h"
#include "scripted_machine.h"
#include "tone_log_hash.h"

namespace {

namespace fs = std::filesystem;

const std::string kDir = std::string(KAVELIN_SOURCE_DIR) + "/tests/golden/";

struct Checkpoint {
  size_t keysBefore = 0;     // keys taken before it
  double delaySeconds = -1;  // < 0: at the next keyboard read; else after this time
};

struct Scenario {
  std::string name;
  std::string clock;
  std::string printer;  // "ok", "none", "fail@N:ERR" (fails after N bytes with error ERR)
  std::string keys;     // the script, checkpoints taken out
  std::vector<Checkpoint> checkpoints;
  std::string error;  // what is wrong with the row, if anything
  int line = 0;
};

// Test names and failure messages show a row by its name.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name << " (line " << s.line << ")"; }

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A keys file: its lines joined, without the comment lines that start with "#".
std::string ReadKeysFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return "";
  }
  std::string keys, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    keys += line;
  }
  return keys;
}

// Takes the checkpoint markers out of a script, noting how many keys come before each.
std::string TakeCheckpoints(const std::string& script, std::vector<Checkpoint>& checkpoints, std::string& error) {
  static const std::string kMarker = "{screen";
  std::string plain, segment;
  size_t keys = 0;
  const auto flush = [&] {
    for (const platform::ScriptStep& s : platform::ParseKeyScript(segment)) keys += s.key.empty() ? 0 : 1;
    plain += segment;
    segment.clear();
  };
  for (size_t i = 0; i < script.size();) {
    if (script.compare(i, 2, "{{") == 0) {
      segment += "{{";
      i += 2;
    } else if (script.compare(i, kMarker.size(), kMarker) == 0 && i + kMarker.size() < script.size() &&
               (script[i + kMarker.size()] == '}' || script[i + kMarker.size()] == ' ')) {
      const size_t close = script.find('}', i);
      if (close == std::string::npos) {
        error = "unclosed {screen at " + std::to_string(i);
        return "";
      }
      const std::string arg = Trim(script.substr(i + kMarker.size(), close - i - kMarker.size()));
      Checkpoint c;
      if (!arg.empty()) {
        char* end = nullptr;
        c.delaySeconds = arg[0] == '+' ? std::strtod(arg.c_str() + 1, &end) : -1;
        if (arg[0] != '+' || end == arg.c_str() + 1 || *end != '\0' || c.delaySeconds < 0) {
          error = "bad checkpoint {screen " + arg + "}";
          return "";
        }
      }
      try {
        flush();
      } catch (const platform::KeyScriptError& e) {
        error = std::string("key script: ") + e.what();
        return "";
      }
      c.keysBefore = keys;
      checkpoints.push_back(c);
      i = close + 1;
    } else {
      segment += script[i++];
    }
  }
  plain += segment;
  return plain;
}

// Lines "name | clock | printer | keys"; "#" starts a comment line. Keys of the
// form "@FILE" are read from FILE beside the table.
std::vector<Scenario> LoadScenarios() {
  std::ifstream in(kDir + "scenarios.txt");
  std::vector<Scenario> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    Scenario s;
    s.line = number;
    std::vector<std::string> f;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t bar = line.find('|', start);
      if (bar == std::string::npos) break;
      f.push_back(Trim(line.substr(start, bar - start)));
      start = bar + 1;
    }
    if (f.size() < 3) {
      s.name = "line" + std::to_string(number);
      s.error = "line " + std::to_string(number) + ": want name | clock | printer | keys";
      rows.push_back(s);
      continue;
    }
    s.name = f[0];
    s.clock = f[1];
    s.printer = f[2];
    std::string keys = Trim(line.substr(start));
    if (!keys.empty() && keys[0] == '@') keys = ReadKeysFile(kDir + keys.substr(1), s.error);
    if (s.error.empty()) s.keys = TakeCheckpoints(keys, s.checkpoints, s.error);
    rows.push_back(s);
  }
  return rows;
}

// How the display stands: the mode, and in mode 9 the pages.
std::string DisplayLine() {
  const platform::VideoMemory& v = platform::Video();
  if (v.mode == 9) {
    return "[mode 9, page " + std::to_string(v.activePage) + " drawn, page " + std::to_string(v.visiblePage) + " shown";
  }
  return "[mode " + std::to_string(v.mode) + ", " + std::to_string(v.columns) + " columns";
}

// Stands between the program and the headless host: counts the keys taken,
// takes the screen at each checkpoint and notes how the run ended.
class CheckpointHost : public testmachine::ScriptedMachine {
 public:
  CheckpointHost(double clock, std::vector<platform::ScriptStep> steps, const Scenario& s, const std::string& shots)
      : ScriptedMachine(clock, std::move(steps)), scenario_(s), shots_(shots) {
    onClockRead = [this] { Check(false); };
  }

  std::string NextKey() override {
    Check(true);
    std::string key;
    try {
      key = ScriptedMachine::NextKey();
    } catch (const runtime::ProgramEnd&) {
      keysRanOut = true;
      throw;
    }
    if (!key.empty()) {
      ++keysTaken;
      lastKeyAt_ = Now();
    }
    return key;
  }

  std::vector<std::string> screens;
  std::vector<std::string> missed;
  size_t keysTaken = 0;
  bool keysRanOut = false;

 private:
  double Now() const { return std::chrono::duration<double>(Elapsed()).count(); }

  void Check(bool keyRead) {
    while (screens.size() < scenario_.checkpoints.size()) {
      const size_t k = screens.size();
      const Checkpoint& c = scenario_.checkpoints[k];
      if (keysTaken < c.keysBefore) return;
      if (keysTaken > c.keysBefore) {
        missed.push_back("checkpoint " + std::to_string(k + 1) + " was passed before it was reached");
        screens.emplace_back();
        continue;
      }
      if (c.delaySeconds < 0 ? !keyRead : Now() - lastKeyAt_ < c.delaySeconds) return;
      screens.push_back(platform::ScreenText() + DisplayLine() + "]\n");
      if (!shots_.empty()) {
        std::string error;
        platform::WriteScreenshot(shots_ + "/" + scenario_.name + "." + std::to_string(k + 1) + ".png", error);
      }
    }
  }

  const Scenario& scenario_;
  std::string shots_;
  double lastKeyAt_ = 0;
};

// The lines that differ, each as expected and as it came; at most a screenful.
std::string Difference(const std::string& expected, const std::string& actual) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> e = lines(expected), a = lines(actual);
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < std::max(e.size(), a.size()) && shown < 25; ++i) {
    const std::string* x = i < e.size() ? &e[i] : nullptr;
    const std::string* y = i < a.size() ? &a[i] : nullptr;
    if (x && y && *x == *y) continue;
    ++shown;
    out += "line " + std::to_string(i + 1) + "\n  expected: " + (x ? *x : "(none)") +
           "\n  actual:   " + (y ? *y : "(none)") + "\n";
  }
  return out;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Writes data to path, or removes path when data is empty and may be omitted.
void Record(const std::string& path, const std::string& data, bool omitEmpty) {
  if (omitEmpty && data.empty()) {
    fs::remove(path);
  } else {
    WriteFile(path, data);
  }
}

class Golden : public testing::TestWithParam<Scenario> {};

TEST_P(Golden, ReplaysToTheRecordedOutputs) {
  const Scenario& s = GetParam();
  ASSERT_TRUE(s.error.empty()) << s.error;
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(s.clock, clock)) << s.clock;

  platform::MemoryPrinter printer;
  if (s.printer.rfind("fail@", 0) == 0) {
    const size_t colon = s.printer.find(':');
    ASSERT_NE(colon, std::string::npos) << s.printer;
    printer.failAfter = std::stol(s.printer.substr(5, colon - 5));
    printer.failError = std::stoi(s.printer.substr(colon + 1));
  } else {
    ASSERT_TRUE(s.printer == "ok" || s.printer == "none") << s.printer;
  }
  std::vector<platform::ScriptStep> steps;
  try {
    steps = platform::ParseKeyScript(s.keys);
  } catch (const platform::KeyScriptError& e) {
    FAIL() << "key script: " << e.what() << " at " << e.position;
  }
  const size_t keyCount =
      static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const auto& st) { return !st.key.empty(); }));

  const std::string shots = Env("KAVELIN_GOLDEN_REVIEW");
  if (!shots.empty()) fs::create_directories(shots);
  CheckpointHost host(clock, steps, s, shots);
  const platform::HeadlessResult r = testmachine::RunProgram(host, s.printer == "none" ? nullptr : &printer);
  const std::vector<std::string>& screens = host.screens;
  const std::vector<std::string>& missed = host.missed;
  const std::string ending = host.keysRanOut
                                 ? "waiting for a key after the last one"
                                 : "the program ended, " + std::to_string(keyCount - host.keysTaken) + " keys unread";
  ASSERT_EQ(r.status, 0) << "error " << r.errorNumber;
  for (const std::string& m : missed) ADD_FAILURE() << m;
  ASSERT_TRUE(missed.empty());
  ASSERT_EQ(screens.size(), s.checkpoints.size()) << "checkpoints not reached before the run ended";
  if (!shots.empty()) {
    std::string error;
    platform::WriteScreenshot(shots + "/" + s.name + ".png", error);
  }

  const std::string finalScreen = r.screenText + DisplayLine() + "; " + ending + "]\n";
  const std::string toneLog = platform::ToneLines(r.tones);
  const std::string tones = ToneLogHash(toneLog);
  const std::string base = kDir + s.name;
  if (!shots.empty()) WriteFile(shots + "/" + s.name + ".tones.log", toneLog);
  const auto screenPath = [&](size_t k) { return base + "." + std::to_string(k + 1) + ".screen"; };

  if (!Env("KAVELIN_GOLDEN_UPDATE").empty()) {
    WriteFile(base + ".screen", finalScreen);
    for (size_t k = 0; k < screens.size(); ++k) WriteFile(screenPath(k), screens[k]);
    for (size_t k = screens.size(); fs::exists(screenPath(k)); ++k) fs::remove(screenPath(k));
    WriteFile(base + ".tones", tones);
    Record(base + ".printer", printer.bytes, true);
    return;
  }

  bool same = true;
  const auto expect = [&](const std::string& actual, const std::string& path) {
    const std::string expected = ReadFile(path);
    if (actual == expected) return;
    same = false;
    ADD_FAILURE() << path << "\n" << Difference(expected, actual);
  };
  expect(finalScreen, base + ".screen");
  for (size_t k = 0; k < screens.size(); ++k) expect(screens[k], screenPath(k));
  EXPECT_FALSE(fs::exists(screenPath(s.checkpoints.size()))) << "more screens recorded than checkpoints";
  expect(tones, base + ".tones");
  expect(printer.bytes, base + ".printer");

  if (!same) {
    std::string dir = Env("KAVELIN_GOLDEN_ACTUAL");
    if (dir.empty()) dir = testing::TempDir() + "kavelin-golden";
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind(s.name + ".", 0) == 0) fs::remove(entry.path());
    }
    const std::string out = dir + "/" + s.name;
    WriteFile(out + ".screen", finalScreen);
    for (size_t k = 0; k < screens.size(); ++k) WriteFile(out + "." + std::to_string(k + 1) + ".screen", screens[k]);
    WriteFile(out + ".tones", tones);
    WriteFile(out + ".tones.log", toneLog);
    WriteFile(out + ".printer", printer.bytes);
    ADD_FAILURE() << "actual outputs written to " << out << ".*";
  }
}

// The run of the command line, which lets each wait on the tone queue pass in
// one go: the same time passes as on a machine that reads the clock each
// millisecond, and the final screen, tones and printed bytes are the recorded ones.
TEST_P(Golden, ReplaysAsACommandLineRun) {
  const Scenario& s = GetParam();
  ASSERT_TRUE(s.error.empty()) << s.error;
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(s.clock, clock)) << s.clock;
  const auto run = [&](bool eachMillisecond, std::string& printed) {
    platform::MemoryPrinter printer;
    if (s.printer.rfind("fail@", 0) == 0) {
      const size_t colon = s.printer.find(':');
      printer.failAfter = std::stol(s.printer.substr(5, colon - 5));
      printer.failError = std::stoi(s.printer.substr(colon + 1));
    }
    platform::PrinterPort* const port = s.printer == "none" ? nullptr : &printer;
    testmachine::ScriptedMachine machine(clock, platform::ParseKeyScript(s.keys));
    const platform::HeadlessResult r = eachMillisecond ? testmachine::RunProgram(machine, port)
                                                       : platform::RunHeadless(
                                                             clock, platform::ParseKeyScript(s.keys),
                                                             [] {
                                                               KAVELIN::ResetProgram();
                                                               KAVELIN::Main();
                                                             },
                                                             &SOUNDS::Player(), port);
    printed = printer.bytes;
    return r;
  };
  std::string printed, printedEachMillisecond;
  const platform::HeadlessResult r = run(false, printed);
  const std::string screen = r.screenText + DisplayLine() + "; ";
  const platform::HeadlessResult slow = run(true, printedEachMillisecond);
  ASSERT_EQ(r.status, 0) << "error " << r.errorNumber;
  EXPECT_EQ(r.elapsed, slow.elapsed);
  const std::string base = kDir + s.name;
  EXPECT_EQ(ReadFile(base + ".screen").substr(0, screen.size()), screen);
  EXPECT_EQ(ToneLogHash(platform::ToneLines(r.tones)), ReadFile(base + ".tones"));
  EXPECT_EQ(printed, ReadFile(base + ".printer"));
  EXPECT_EQ(printed, printedEachMillisecond);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, testing::ValuesIn(LoadScenarios()),
                         [](const testing::TestParamInfo<Scenario>& row) { return row.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
