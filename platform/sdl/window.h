// The windowed frontend.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "platform/machine.h"

namespace platform {

// How the window is set up: from the command line and the settings file.
struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: the largest that fits the desktop
  bool integerScaling = false;
  bool noSound = false;
  int volume = 50;  // 0 to 100
};

// Opens the window (and the sound device), runs program() in it and returns the
// exit status: 0 a normal end or the window closed, 1 an error of the program or
// no display. The machine in force is the window's, the speaker port and the printer port (null: none).
int RunWindowed(const WindowOptions& options, const std::function<void()>& program, SpeakerPort& speaker,
                PrinterPort* printer);

// Where the 4:3 picture goes in an output of width x height pixels: as large as
// fits, centred; with integerScaling, whole multiples of 640 x 350 only, as
// ChooseWholeMultiples says (the plain fit where none fits).
SDL_Rect PictureRect(int width, int height, bool integerScaling);

// The whole multiples of 640 x 350 across (x) and down (y) for an output of
// width x height, by one rule for every window and screen: the largest picture
// within 15% of 4:3 that fits, or where none is that near, the nearest to 4:3
// (the largest of those as near). 0 x 0 when not even 1 x 1 fits.
struct WholeMultiples {
  int x = 0, y = 0;
  bool nearFourThree = false;
};
WholeMultiples ChooseWholeMultiples(int width, int height);

// The line that says so where no whole multiple near 4:3 fits width x height
// (the nearest is used); "" where one does, or none fits at all.
std::string IntegerScalingNote(int width, int height);

// The window's size at the start for --scale N (0: the default) on a display
// whose usable area is usableWidth x usableHeight (0 x 0: not known). The default
// is the largest whole multiple of 640 x 480 that leaves room for a frame, or
// with integerScaling the best whole-multiple picture, so that it fills the
// window. A --scale that does not fit comes down to one that does, and note says so.
SDL_Point FirstWindowSize(int scale, bool integerScaling, int usableWidth, int usableHeight, std::string& note);

}  // namespace platform
