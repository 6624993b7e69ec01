// A machine for the utility tests: scripted keys and a clock that moves a fixed
// step on every read, installed for the life of the object.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/host.h"
#include "runtime/error.h"

class ScriptedHost : public platform::Host {
 public:
  explicit ScriptedHost(std::deque<std::string> keyQueue = {}) : keys(std::move(keyQueue)) {
    previous_ = platform::CurrentHost();
    platform::SetHost(this);
  }
  ~ScriptedHost() override { platform::SetHost(previous_); }

  std::string NextKey() override {
    if (beforeKeyRead) beforeKeyRead();
    if (keys.empty()) {
      // A wait that would never end in a test ends the run instead.
      if (++emptyPolls > 100000) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
      return "";
    }
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }

  double TimeOfDay() override {
    ++clockReads;
    now += step;
    if (now >= 86400) now -= 86400;
    return now;
  }

  std::deque<std::string> keys;
  std::function<void()> beforeKeyRead;  // lets a test look at the screen while the program waits
  double now = 43200;
  double step = 0.25;  // exact in single precision
  int clockReads = 0;
  int emptyPolls = 0;

 private:
  platform::Host* previous_ = nullptr;
};
