// The desktop program: the command line, with the window as its windowed frontend.
#include "platform/frontend.h"

#include "platform/cli/frontend.h"
#include "platform/sdl/window.h"

namespace platform {

int RunFrontend(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker) {
  return RunCommandLine(argc, argv, program, speaker, RunWindowed);
}

}  // namespace platform
