/*
 * Records the first stop signal in a process-wide atomic that ordinary code polls, so the throw
 * comes from a normal call and not from inside the handler. Constructor and destructor both zero
 * it, so StopSignal() has to be read while the StopSignals object is still alive.
 */
#include "platform/stop_signals.h"

#include <atomic>

#include "runtime/error.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int number) {
  if (stopSignal.load() == 0) {
    stopSignal.store(number);
    return;
  }
  // Asked again: whatever holds the end up, the default action ends the process
  // once this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  // The signal being handled is blocked here, so this one stays pending until the return.
  raise(number);
}

}  // namespace

StopSignals::StopSignals() {
  stopSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Blocks all four during the handler, so on that thread none interrupts its load and store.
  for (const int number : kSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  stopSignal.store(0);
}

int StopSignal() { return stopSignal.load(std::memory_order_relaxed); }

void EndIfStopSignalled() {
  if (StopSignal() != 0) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kStopped};
}

}  // namespace platform
