// The program's command line run in this process, as the installed program
// runs it (a window through the window module), with `program` as the game.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/frontend.h"

inline int Frontend(std::vector<std::string> args, const std::function<void()>& program) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), program, SOUNDS::Player());
}
