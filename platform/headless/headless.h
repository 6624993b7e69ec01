// The headless frontend: a virtual clock and scripted keys. Each clock read and
// each empty poll moves the clock by 1 ms, and the speaker port consumes its queue
// as the clock moves.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc/keyscript.h"

namespace platform {

class HeadlessHost : public Host {
 public:
  // How a wait lets time pass: a wait on the speaker as one clock read, and a
  // wait on the clock as its reads one by one, so a host built on this one sees
  // every millisecond of them; or in one go, as many milliseconds as the clock
  // reads would have taken until the speaker's state, or the reading, changes.
  enum class Waits { kEachMillisecond, kInOneGo };

  // clockSeconds: time of day at start (seconds since midnight).
  HeadlessHost(double clockSeconds, std::vector<ScriptStep> steps, Waits waits = Waits::kEachMillisecond);

  std::string NextKey() override;  // throws runtime::ProgramEnd{kKeysExhausted} after the last key
  double TimeOfDay() override;
  void KeepAlive() override;  // a signal ends the program here too
  void LetTimePass() override;
  double ReadClockUntil(const std::function<bool(double)>& done) override;

  // Virtual time since the start.
  std::chrono::nanoseconds Elapsed() const { return elapsed_; }

 private:
  void Advance(std::chrono::nanoseconds step);
  void ReadHundredths();
  std::chrono::nanoseconds start_;  // time of day at start
  std::chrono::nanoseconds elapsed_{0};
  // The reading in hundredths holds until elapsed_ reaches nextReading_.
  double reading_ = 0;
  std::chrono::nanoseconds nextReading_ = std::chrono::nanoseconds::min();
  std::chrono::nanoseconds stepStart_{0};  // when the front step came to the front
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;  // the front step
  Waits waits_;
};

struct HeadlessResult {
  int status = 0;          // 0 the program ended or ran out of keys, 1 an error
  int errorNumber = 0;     // when status is 1
  std::string screenText;  // as platform::ScreenText(); empty when not asked for
  std::vector<ToneEntry> tones;
  std::chrono::nanoseconds elapsed{0};
};

// Whether a run reads the screen's text back at its end.
enum class ScreenReadBack { kRead, kSkip };

// Runs program() headless to its end on a machine of the virtual clock, the
// script, the speaker port (consuming virtual time and logging every queued
// entry, its waits in one go) and the printer port (null: none). The caller
// resets the program's modules first.
HeadlessResult RunHeadless(double clockSeconds, std::vector<ScriptStep> steps, const std::function<void()>& program,
                           SpeakerPort* speaker, PrinterPort* printer, ScreenReadBack readBack = ScreenReadBack::kRead);
// The same on a headless machine of the caller's (a test's, with hooks of its own).
HeadlessResult RunHeadless(HeadlessHost& host, const std::function<void()>& program, SpeakerPort* speaker,
                           PrinterPort* printer, ScreenReadBack readBack = ScreenReadBack::kRead);

}  // namespace platform
