// The command line and the choice of frontend.
#pragma once

#include <functional>

#include "platform/machine.h"

namespace platform {

// Parses the options, sets up the frontend (windowed, or headless with
// --headless), runs program() on it with the speaker port connected, writes the
// outputs asked for, and returns the exit status: 0 a normal end, 1 an error of
// the program or no display, 2 bad options or a bad key script.
int RunFrontend(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker);

}  // namespace platform
