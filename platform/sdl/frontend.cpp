// The desktop program: the command line, with the window as its windowed
// frontend. The one place where the two meet.
#include "platform/frontend.h"

#include "platform/cli/command_line.h"
#include "platform/sdl/window.h"

namespace platform {

int RunFrontend(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker) {
  const auto windowed = [](const Options& o, const std::function<void()>& run, SpeakerPort& port,
                           PrinterPort* printer) {
    return RunWindowed({o.fullscreen, o.scale, o.integerScaling, o.noSound, o.volume}, run, port, printer);
  };
  return RunCommandLine(argc, argv, program, speaker, windowed);
}

}  // namespace platform
