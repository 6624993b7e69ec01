// Whether a run of the program has come to a game worth keeping when it is cut
// short: the program marks the point (its ready question), and the command line
// looks when the window is closed or a signal ends the run.
#pragma once

namespace platform {

void MarkWorthKeeping();
void ClearWorthKeeping();
bool WorthKeeping();

}  // namespace platform
