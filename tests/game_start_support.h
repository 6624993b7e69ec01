// Helpers for whole-program runs: a host that wraps the headless one so a test
// can look at the screen while the program waits, and readers of the screen.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/readback.h"
#include "platform/video.h"

namespace gamestart {

// Forwards to the host it wraps and calls the hooks first.
class Tap : public platform::Host {
 public:
  Tap() : inner_(platform::CurrentHost()) { platform::SetHost(this); }
  ~Tap() override { platform::SetHost(inner_); }
  std::string NextKey() override {
    if (onKeyRead) onKeyRead();
    return inner_->NextKey();
  }
  double TimeOfDay() override {
    if (onClockRead) onClockRead();
    lastTime = inner_->TimeOfDay();
    if (onClockValue) onClockValue(lastTime);
    return lastTime;
  }
  std::function<void()> onKeyRead;
  std::function<void()> onClockRead;
  std::function<void(double)> onClockValue;  // each time of day handed to the program
  double lastTime = -1;  // the latest time of day handed to the program

 private:
  platform::Host* inner_;
};

// Runs the whole program headless from a clean start; setUp may install hooks
// on the tap before the program starts.
inline platform::HeadlessResult RunProgram(const std::string& keys, double clock = 43200,
                                           const std::function<void(Tap&)>& setUp = {}) {
  return platform::RunHeadless(
      clock, platform::ParseKeyScript(keys),
      [&] {
        Tap tap;
        if (setUp) setUp(tap);
        KAVELIN::ResetProgram();
        KAVELIN::Main();
      },
      &SOUNDS::Player());
}

inline std::vector<std::string> Lines(const std::string& screenText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < screenText.size()) {
    const size_t end = screenText.find('\n', start);
    lines.push_back(screenText.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Row r (1-based) of the screen as text.
inline std::string Row(int r) { return Lines(platform::ScreenText()).at(r - 1); }

// The UTF-8 text of row r from column c on (columns count characters).
inline std::string Cells(const std::string& line, int column, int count) {
  // Walk UTF-8 characters.
  std::vector<size_t> starts;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(line.size());
  const size_t from = starts.at(column - 1);
  const size_t to = starts.at(std::min<size_t>(column - 1 + count, starts.size() - 1));
  return line.substr(from, to - from);
}

// The attributes of the lit pixels of a text cell on the visible page.
inline std::set<int> InkOf(int row, int column) {
  platform::VideoMemory& v = platform::Video();
  std::set<int> ink;
  for (int y = (row - 1) * 14; y < row * 14; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      const int p = v.Pixel(v.visiblePage, x, y);
      if (p != 0) ink.insert(p);
    }
  }
  return ink;
}

// The attributes of the lit pixels of count cells from (row, column).
inline std::set<int> InkOf(int row, int column, int count) {
  std::set<int> ink;
  for (int c = column; c < column + count; ++c) {
    for (int a : InkOf(row, c)) ink.insert(a);
  }
  return ink;
}

}  // namespace gamestart
