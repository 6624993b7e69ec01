// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT).
// While a StopSignals is alive they only set a flag: each frontend notices it at
// its next keyboard poll, clock read or keep-alive, and the long reads of input
// files between their chunks, and ends the program as a closed window does, so
// the outputs of a normal end are still written; the exit status is then 128 +
// the signal. A second such signal ends the process at once.
#pragma once

#include <csignal>

namespace platform {

class StopSignals {
 public:
  // Clears the flag and takes the signals over. Within another StopSignals (the
  // program's own, made first thing in main) it leaves both to that one.
  StopSignals();
  // The outermost puts the previous handlers back (when End has not) and clears the flag.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The status a run that ended with `status` exits with: 128 + the signal when
  // one asked the program to end. The outermost first puts the previous
  // handlers back, counting a signal that comes at any moment until then; one
  // that comes later has its previous action.
  int End(int status);

 private:
  bool outermost_;
  bool ended_ = false;
  struct sigaction previous_[4];  // SIGINT, SIGTERM, SIGHUP, SIGQUIT
};

// The first signal that asked the program to end, or 0.
int StopSignal();

// Throws runtime::ProgramEnd when a signal asked the program to end.
void EndIfStopSignalled();

}  // namespace platform
