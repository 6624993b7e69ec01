// A machine for the utility tests: the scripted machine with keys queued and a
// coarse clock of its own that moves a fixed step on every read, installed for
// the life of the object.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "scripted_machine.h"

class ScriptedHost : public testmachine::InstalledMachine {
 public:
  explicit ScriptedHost(std::deque<std::string> keyQueue = {}) {
    keys = std::move(keyQueue);
    readClock = [this](double) {
      ++clockReads;
      now += step;
      if (now >= 86400) now -= 86400;
      return now;
    };
  }

  double now = 43200;
  double step = 0.25;  // exact in single precision
  int clockReads = 0;
};
