// Placeholder until the frontends land.
#include "platform/frontend.h"
namespace platform {
int RunFrontend(int, char**, const std::function<void()>&, SpeakerPort&) { return 0; }
}  // namespace platform
