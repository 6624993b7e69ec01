// The machine as the program sees it: the keyboard buffer and the clock. A
// frontend (windowed or headless) implements Host; the program calls the free
// functions. What a poll or a clock read costs is the frontend's affair: it may
// pump window events, present the screen, rest the CPU, or move a virtual clock.
#pragma once

#include <string>

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // The next pending keystroke without waiting: "" when none, one character, or a
  // zero byte followed by the PC scan code.
  virtual std::string NextKey() = 0;
  // Seconds since midnight, in hundredths (0 <= t < 86400).
  virtual double TimeOfDay() = 0;
  // Called now and then while the machine itself is busy for long (a printer
  // taking its time): a window goes on answering. Costs no time of the clock.
  // Throws runtime::ProgramEnd when the frontend was asked to end meanwhile (the
  // window closed, a signal), so the wait ends at once; the caller cleans up.
  virtual void KeepAlive() {}
  // Called while the program waits for time to pass and nothing else (the tone
  // queue full, or music playing out): lets a moment pass, and gives the speaker
  // that time unless a sound device takes its samples. A host that says no more
  // lets time pass as one clock read does.
  virtual void LetTimePass() { TimeOfDay(); }
};

void SetHost(Host* host);
Host* CurrentHost();

std::string NextKey();
double TimeOfDay();
// False without a host: then no time can pass.
bool LetTimePass();

}  // namespace platform
