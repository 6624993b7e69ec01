// How the machine tells what happened: a program run to its end, and the lines
// it says on standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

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

// "Error N: its text", as the program reports an error.
std::string ErrorMessage(int number);

// One line on standard error: "kavelin: " and the message.
void Warn(const std::string& message);

// Text on standard output, and a line on standard error as it is. Through the C
// streams: a process that uses no C++ stream starts without setting them up.
void Say(const std::string& text);
void SayError(const std::string& line);

// The --tones format: "tone FREQ TICKS" or "rest TICKS", one line for each entry.
std::string ToneLines(const std::vector<ToneEntry>& tones);

}  // namespace platform
