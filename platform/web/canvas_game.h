// The game in the canvas.
#pragma once

#include <functional>

#include "platform/machine.h"

namespace platform {

// Runs program() in the page's canvas, run after run: each end offers to play
// again, so it does not return.
void RunCanvasGame(const std::function<void()>& program, SpeakerPort& speaker);

}  // namespace platform
