// The window as a module: the command line loads it (and with it SDL and the
// window system's libraries) only when a window is to be opened, so that a
// headless run starts without them. Both sides are built from one tree; the
// module resolves the machine's symbols from the executable that loads it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/cli/options.h"
#include "platform/machine.h"

namespace platform {

// What the command line hands the module for one windowed run.
struct WindowCall {
  const Options* options;
  const std::function<void()>* program;
  SpeakerPort* speaker;
  PrinterPort* printer;                                // null: no printer
  std::chrono::steady_clock::time_point processStart;  // for the frame log's times
};

// The module's file name. The build it must come from is KAVELIN_VERSION and
// KAVELIN_WINDOW_INTERFACE (platform/cli/window_interface.h, which the build makes
// from the headers the two sides share): a module of another version or
// interface is refused before any window starts.
inline constexpr const char* kWindowModuleName = "kavelin-window.so";

}  // namespace platform

// The module's two entries (C names, so dlsym finds them): the build it comes from
// (KAVELIN_VERSION "/" KAVELIN_WINDOW_INTERFACE), and the run, which returns the exit status as
// RunWindowed does.
extern "C" const char* kavelin_window_build();
extern "C" int kavelin_window_run(const platform::WindowCall* call);
