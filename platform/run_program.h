// A run of the program to its end, and how it ended.
#pragma once

#include <functional>

#include "runtime/error.h"

namespace platform {

// How a run of the program ended: status 0 its own end (or the machine's, such
// as a closed window or the last scripted key), 1 one of its errors.
struct ProgramOutcome {
  int status = 0;
  int errorNumber = 0;  // when status is 1
};

// Runs program() to its end; a runtime::ProgramEnd is a normal end and a
// runtime::Error gives its number. Anything else goes on to the caller.
ProgramOutcome RunProgram(const std::function<void()>& program);

// program() as it is, telling `ended` how it ended before the end goes on to
// the caller: a runtime::ProgramEnd's reason, or kExit for a runtime::Error.
std::function<void()> NotingTheEnd(std::function<void()> program,
                                   std::function<void(runtime::ProgramEnd::Reason)> ended);

}  // namespace platform
