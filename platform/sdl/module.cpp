// The window module's entries, which the command line looks up by name.
#include "platform/cli/window_interface.h"
#include "platform/cli/window_module.h"
#include "platform/sdl/frame_log.h"
#include "platform/sdl/window.h"

extern "C" const char* kavelin_window_build() { return KAVELIN_VERSION "/" KAVELIN_WINDOW_INTERFACE; }

extern "C" int kavelin_window_run(const platform::WindowCall* call) {
  // Set before the window runs. The call, its options, program and speaker are dereferenced
  // unchecked and must be present; the printer goes on as a pointer.
  platform::FrameLog::SetProcessStart(call->processStart);
  const platform::Options& o = *call->options;
  return platform::RunWindowed({o.fullscreen, o.scale, o.integerScaling, o.noSound, o.volume}, *call->program,
                               *call->speaker, call->printer);
}
