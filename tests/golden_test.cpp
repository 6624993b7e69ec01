// Golden scenarios: each row of tests/golden/scenarios.txt is a whole headless
// run (start time, printer, key script); its screen text, tone log and printer
// bytes must equal the outputs recorded beside it, which were reviewed by hand
// once. KAVELIN_GOLDEN_UPDATE=1 records them afresh instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/printer.h"

namespace {

const std::string kDir = std::string(KAVELIN_SOURCE_DIR) + "/tests/golden/";

struct Scenario {
  std::string name;
  std::string clock;
  std::string printer;  // "ok", "none", "fail@N:ERR" (fails after N bytes with error ERR)
  std::string keys;
};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Lines "name | clock | printer | keys"; "#" starts a comment line.
std::vector<Scenario> LoadScenarios() {
  std::ifstream in(kDir + "scenarios.txt");
  std::vector<Scenario> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t bar = line.find('|', start);
      f.push_back(Trim(line.substr(start, bar - start)));
      start = bar + 1;
    }
    f.push_back(Trim(line.substr(start)));
    rows.push_back({f[0], f[1], f[2], f[3]});
  }
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string ToneText(const std::vector<platform::ToneEntry>& tones) {
  std::string out;
  for (const auto& t : tones)
    out += t.tone ? "tone " + std::to_string(t.frequency) + " " + std::to_string(t.ticks) + "\n"
                  : "rest " + std::to_string(t.ticks) + "\n";
  return out;
}

// FNV-1a, so a long tone log is kept as one line.
std::string Hash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buf) + " " + std::to_string(std::count(s.begin(), s.end(), '\n')) + " entries\n";
}

class Golden : public testing::TestWithParam<Scenario> {};

TEST_P(Golden, ReplaysToTheRecordedOutputs) {
  const Scenario& s = GetParam();
  double clock = 0;
  ASSERT_TRUE(platform::ParseClock(s.clock, clock)) << s.clock;

  platform::MemoryPrinter printer;
  if (s.printer.rfind("fail@", 0) == 0) {
    printer.failAfter = std::stol(s.printer.substr(5));
    printer.failError = std::stoi(s.printer.substr(s.printer.find(':') + 1));
  }
  platform::PrinterPort* previous = platform::Printer();
  platform::SetPrinter(s.printer == "none" ? nullptr : &printer);
  const platform::HeadlessResult r = platform::RunHeadless(
      clock, platform::ParseKeyScript(s.keys),
      [] {
        KAVELIN::ResetProgram();
        KAVELIN::Main();
      },
      &SOUNDS::Player());
  platform::SetPrinter(previous);
  ASSERT_EQ(r.status, 0) << "error " << r.errorNumber;

  const std::string base = kDir + s.name;
  const std::string tones = Hash(ToneText(r.tones));
  if (std::getenv("KAVELIN_GOLDEN_UPDATE")) {
    WriteFile(base + ".screen", r.screenText);
    WriteFile(base + ".tones", tones);
    WriteFile(base + ".printer", printer.bytes);
    return;
  }
  EXPECT_EQ(r.screenText, ReadFile(base + ".screen"));
  EXPECT_EQ(tones, ReadFile(base + ".tones"));
  EXPECT_EQ(printer.bytes, ReadFile(base + ".printer"));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, testing::ValuesIn(LoadScenarios()),
                         [](const testing::TestParamInfo<Scenario>& row) { return row.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
