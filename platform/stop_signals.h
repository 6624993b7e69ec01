// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT).
// While a StopSignals is alive they only set a flag: each frontend notices it at
// its next keyboard poll, clock read or keep-alive and ends the program as a
// closed window does, so the outputs of a normal end are still written; the exit
// status is then 128 + the signal. A second such signal ends the process at once.
#pragma once

#include <csignal>

namespace platform {

class StopSignals {
 public:
  StopSignals();   // clears the flag and takes the signals over
  ~StopSignals();  // puts the previous handlers back and clears the flag
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previous_[4];  // SIGINT, SIGTERM, SIGHUP, SIGQUIT
};

// The first signal that asked the program to end, or 0.
int StopSignal();

// Throws runtime::ProgramEnd when a signal asked the program to end.
void EndIfStopSignalled();

}  // namespace platform
