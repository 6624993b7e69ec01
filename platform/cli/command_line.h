// The command line of the desktop program: it reads the options (and, for the
// window, the settings file), chooses the printer port and the frontend, runs
// the program, and writes what a headless run was asked to leave behind.
#pragma once

#include <functional>

#include "platform/cli/options.h"
#include "platform/machine.h"

namespace platform {

// The windowed frontend the command line starts when --headless is not given:
// returns the exit status as RunCommandLine does.
using WindowedRun = std::function<int(const Options& options, const std::function<void()>& program,
                                      SpeakerPort& speaker, PrinterPort* printer)>;

// Runs program() as the command line argv asks, with the speaker port connected,
// and returns the exit status: 0 a normal end, 1 an error of the program or no
// display, 2 bad options or a bad key script, 128 + N ended by signal N. With no
// windowed frontend (a build without one), a window run says so and ends with 1.
int RunCommandLine(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker,
                   const WindowedRun& windowed);

}  // namespace platform
