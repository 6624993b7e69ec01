// The program's command line run in this process, with `program` as the game:
// as the installed program runs it (a window through the window module), or
// with no window and what it said on standard output and error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/cli/command_line.h"
#include "platform/frontend.h"

inline int Frontend(std::vector<std::string> args, const std::function<void()>& program) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), program, SOUNDS::Player());
}

struct CommandRun {
  int status = 0;
  std::string out, err;
};

inline CommandRun CommandLine(std::vector<std::string> args, const std::function<void()>& program) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CommandRun run;
  run.status = platform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), program, SOUNDS::Player(), {});
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}
