// The windowed frontend.
#pragma once

#include <SDL.h>

#include <functional>

#include "platform/sdl/options.h"
#include "platform/speaker.h"

namespace platform {

// Opens the window (and the sound device), runs program() in it and returns the
// exit status: 0 a normal end or the window closed, 1 an error of the program or
// no display. The printer port in force is left to the caller.
int RunWindowed(const Options& options, const std::function<void()>& program, SpeakerPort& speaker);

// Where the 4:3 picture goes in an output of width x height pixels: as large as
// fits, centred; with integerScaling, whole multiples of 640 x 350 only.
SDL_Rect PictureRect(int width, int height, bool integerScaling);

}  // namespace platform
