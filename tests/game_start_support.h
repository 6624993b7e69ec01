// Helpers for whole-program runs from start-up: the program on the scripted
// machine, whose hooks let a test look at the screen while the program waits,
// and readers of the screen.
#pragma once

#include <functional>
#include <string>

#include "screen_support.h"
#include "scripted_machine.h"

namespace gamestart {

using screen::Cells;
using screen::InkOf;
using screen::Lines;
using screen::Row;
using testmachine::ScriptedMachine;

// Runs the whole program headless from a clean start; setUp may install hooks
// on the machine before the program starts.
inline platform::HeadlessResult RunProgram(const std::string& keys, double clock = 43200,
                                           const std::function<void(ScriptedMachine&)>& setUp = {}) {
  ScriptedMachine machine(clock, keys);
  if (setUp) setUp(machine);
  return testmachine::RunProgram(machine);
}

}  // namespace gamestart
