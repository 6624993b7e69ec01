// The headless frontend. Time is virtual: it starts at the given time of day and
// moves only when the program reads the clock or finds the keyboard empty, 1 ms
// each time, so a run is exact and repeatable and much faster than real time. A
// wait for time is one clock read (Host's own LetTimePass), so a host built on
// this one sees every moment that passes as a clock read; or, for a run of its
// own, all the reads up to the speaker's next change in one. A wait on the
// clock likewise passes its reads one by one, or up to the reading's change.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/machine.h"
#include "platform/pc/readback.h"
#include "platform/run_program.h"
#include "platform/stop_signals.h"
#include "runtime/error.h"

namespace platform {

namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kStep = std::chrono::milliseconds(1);
constexpr int64_t kNanosPerHundredth = 10'000'000;
constexpr int64_t kHundredthsPerDay = 8'640'000;

nanoseconds SecondsToNanos(double seconds) { return nanoseconds(std::llround(seconds * 1e9)); }

}  // namespace

HeadlessHost::HeadlessHost(double clockSeconds, std::vector<ScriptStep> steps, Waits waits)
    : start_(SecondsToNanos(clockSeconds)), steps_(std::move(steps)), waits_(waits) {}

// A wait step holds back the keys behind it until its time has passed, counted
// from the moment the keys before it were taken (or from the start), so the time
// the program spends busy meanwhile counts too, as with a person typing.
std::string HeadlessHost::NextKey() {
  EndIfStopSignalled();
  for (;;) {
    if (next_ == steps_.size()) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
    const ScriptStep& front = steps_[next_];
    if (front.key.empty()) {
      const nanoseconds due = stepStart_ + SecondsToNanos(front.waitSeconds);
      if (elapsed_ >= due) {
        stepStart_ = due;
        ++next_;
        continue;
      }
      Advance(kStep);
      return "";
    }
    std::string key = front.key;
    ++next_;
    stepStart_ = elapsed_;
    return key;
  }
}

// The reading changes once a hundredth: it is worked out again only when the
// clock has reached the next one.
double HeadlessHost::TimeOfDay() {
  EndIfStopSignalled();
  if (elapsed_ >= nextReading_) ReadHundredths();
  const double reading = reading_;
  Advance(kStep);
  return reading;
}

void HeadlessHost::ReadHundredths() {
  const int64_t nanos = (start_ + elapsed_).count();
  const int64_t count = nanos / kNanosPerHundredth;
  int64_t hundredths = count % kHundredthsPerDay;
  if (hundredths < 0) hundredths += kHundredthsPerDay;
  reading_ = static_cast<double>(hundredths) / 100.0;
  // The first nanosecond at which the quotient changes (it truncates toward zero).
  const int64_t next = nanos >= 0 || count == 0 ? (count + 1) * kNanosPerHundredth : count * kNanosPerHundredth + 1;
  nextReading_ = nanoseconds(next) - start_;
}

void HeadlessHost::KeepAlive() { EndIfStopSignalled(); }

// The program waits on the speaker, reading nothing meanwhile: the clock reads
// of the wait would end at the first millisecond at which an entry has ended,
// and the speaker's quiet time is never more than the time to it, so the same
// milliseconds pass, at least one.
void HeadlessHost::LetTimePass() {
  if (waits_ == Waits::kEachMillisecond) {
    Host::LetTimePass();
    return;
  }
  EndIfStopSignalled();
  SpeakerPort* const speaker = Speaker();
  const int64_t quiet = speaker ? speaker->Quiet().count() : 0;
  const int64_t steps = std::max<int64_t>(1, (quiet + kStep.count() - 1) / kStep.count());
  Advance(steps * kStep);
}

// Every read before the reading changes returns the same, so the test is made
// once a hundredth; the reads between pass in one go, and the first read at or
// after the change is made where it would have been, on the millisecond. The
// speaker is given the whole wait's time once, at its end: nothing it does can
// change the readings.
double HeadlessHost::ReadClockUntil(const std::function<bool(double)>& done) {
  if (waits_ == Waits::kEachMillisecond) return Host::ReadClockUntil(done);
  const nanoseconds from = elapsed_;
  const auto giveSpeaker = [&] {
    if (SpeakerPort* speaker = Speaker()) speaker->AdvanceTime(elapsed_ - from);
  };
  for (;;) {
    if (StopSignal() != 0) {
      giveSpeaker();
      EndIfStopSignalled();
    }
    if (elapsed_ >= nextReading_) ReadHundredths();
    const double reading = reading_;
    if (done(reading)) {
      elapsed_ += kStep;
      giveSpeaker();
      return reading;
    }
    elapsed_ += (nextReading_ - elapsed_ + kStep - nanoseconds(1)) / kStep * kStep;
  }
}

void HeadlessHost::Advance(nanoseconds step) {
  elapsed_ += step;
  if (SpeakerPort* speaker = Speaker()) speaker->AdvanceTime(step);
}

HeadlessResult RunHeadless(double clockSeconds, std::vector<ScriptStep> steps, const std::function<void()>& program,
                           SpeakerPort* speaker, PrinterPort* printer, ScreenReadBack readBack) {
  HeadlessHost host(clockSeconds, std::move(steps), HeadlessHost::Waits::kInOneGo);
  return RunHeadless(host, program, speaker, printer, readBack);
}

HeadlessResult RunHeadless(HeadlessHost& host, const std::function<void()>& program, SpeakerPort* speaker,
                           PrinterPort* printer, ScreenReadBack readBack) {
  HeadlessResult result;
  {
    MachineScope scope(&host, speaker, printer);
    if (speaker) {
      speaker->TakeLog();
      speaker->StartLog();
    }
    const ProgramOutcome outcome = RunProgram(program);
    result.status = outcome.status;
    result.errorNumber = outcome.errorNumber;
    if (speaker) result.tones = speaker->TakeLog();
  }
  if (readBack == ScreenReadBack::kRead) result.screenText = ScreenText();
  result.elapsed = host.Elapsed();
  return result;
}

}  // namespace platform
