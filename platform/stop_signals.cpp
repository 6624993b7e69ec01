#include "platform/stop_signals.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "runtime/error.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How many StopSignals are alive: only the first takes the signals over.
int alive = 0;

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

sigset_t Ending() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kSignals) sigaddset(&set, number);
  return set;
}

// Takes the ending signals that wait, held, for this thread or the process;
// the first of them, or 0.
int TakeWaiting() {
  sigset_t waiting;
  sigemptyset(&waiting);
  sigpending(&waiting);
  int first = 0;
  for (const int number : kSignals) {
    if (!sigismember(&waiting, number)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    const timespec now{};
    while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
    }
    if (first == 0) first = number;
  }
  return first;
}

}  // namespace

StopSignals::StopSignals() : outermost_(alive++ == 0) {
  if (!outermost_) return;
  stopSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = Ending();
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  --alive;
  if (!outermost_) return;
  if (!ended_) {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  stopSignal.store(0);
}

int StopSignals::End(int status) {
  if (!outermost_ || ended_) return StopSignal() != 0 ? 128 + StopSignal() : status;
  ended_ = true;
  // The signals are held while the handlers go back: one that comes meanwhile
  // waits, and is taken here, rather than being lost between the last look at
  // the flag and the handlers' return.
  const sigset_t ending = Ending();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int waiting = TakeWaiting();
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  const int late = TakeWaiting();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const int number = StopSignal() != 0 ? StopSignal() : waiting != 0 ? waiting : late;
  return number != 0 ? 128 + number : status;
}

int StopSignal() { return stopSignal.load(std::memory_order_relaxed); }

void EndIfStopSignalled() {
  if (StopSignal() != 0) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kStopped};
}

}  // namespace platform
