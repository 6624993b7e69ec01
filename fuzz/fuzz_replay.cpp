// Recordings: any input is read back or refused with the line where it fails,
// and one that reads back replays headless to its end, in step or saying where
// it went out of step. One that replays in step is continued too, as
// --continue FILE --keys does: it stays in step up to the handover, which comes
// at a time of day, and the live keys then play on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/headless/headless.h"
#include "platform/memory_printer.h"
#include "platform/pc/keyscript.h"
#include "platform/record/continue.h"
#include "platform/record/record.h"

namespace {

// The version the input says it was made by, so that the seeds outlive a
// release: the version check itself is a plain comparison.
std::string VersionOf(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  for (int skip = 0; skip < 3; ++skip) {
    const size_t space = first.find(' ');
    if (space == std::string_view::npos) return {};
    first.remove_prefix(space + 1);
  }
  return std::string(first.substr(0, first.find_first_of(" \r")));
}

// What one input may cost: a legal recording can hold a day of a device's
// samples or a billion polls, which a replay takes as long as they say.
bool WithinBudget(const platform::Recording& recording) {
  constexpr int64_t kMostCalls = 200'000;
  constexpr int64_t kMostSamples = 2'000'000;
  constexpr double kMostSpeakerSeconds = 100'000;
  int64_t calls = 0, samples = 0;
  double speakerSeconds = 0;
  platform::RecordEvents::Cursor cursor = recording.events.Begin();
  for (platform::RecordEvent e; cursor.Next(e);) {
    if (e.kind == 'r') {
      samples += e.count;
    } else {
      calls += e.kind == 'b' ? 1 : e.count;
      speakerSeconds += static_cast<double>(e.count) * static_cast<double>(e.speakerNanos) * 1e-9;
    }
    if (calls > kMostCalls || samples > kMostSamples || speakerSeconds > kMostSpeakerSeconds) return false;
  }
  return true;
}

void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::string version = VersionOf(text);
  platform::Recording recording;
  std::string error;
  if (!platform::ParseRecording(std::move(text), version, recording, error)) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  if (!WithinBudget(recording)) return 0;
  const double start = recording.startSeconds;
  const platform::Recording kept = recording;
  platform::Replayer replayer(std::move(recording), SOUNDS::Player());
  platform::MemoryPrinter paper;
  const platform::HeadlessResult result = platform::RunHeadless(start, {}, replayer.Around(Game), &SOUNDS::Player(),
                                                                &paper, platform::ScreenReadBack::kSkip);
  if (result.status != 0 && result.status != 1) __builtin_trap();
  if (!replayer.OutOfStep().empty() && replayer.OutOfStep().rfind("line ", 0) != 0) __builtin_trap();
  if (!replayer.OutOfStep().empty() || result.status != 0) return 0;

  // Continued: once with no keys to learn where the recording stops, then with
  // live keys from there, as the command line does.
  platform::Continuer trial(kept, SOUNDS::Player(), platform::Continuer::LiveClock::kSet);
  platform::MemoryPrinter trialPaper;
  platform::RunHeadless(start, {}, trial.Around(Game), &trial.FrontendSpeaker(), &trialPaper,
                        platform::ScreenReadBack::kSkip);
  if (!trial.OutOfStep().empty()) __builtin_trap();  // in step as a replay, so as a continuation
  const double at = trial.ContinuedAt();
  if (!(at >= 0 && at < 86400)) __builtin_trap();
  platform::Continuer live(kept, SOUNDS::Player(), platform::Continuer::LiveClock::kSet);
  platform::MemoryPrinter livePaper;
  const platform::HeadlessResult continued =
      platform::RunHeadless(at, platform::ParseKeyScript("12{enter}{enter}y{wait 1}p3"), live.Around(Game),
                            &live.FrontendSpeaker(), &livePaper, platform::ScreenReadBack::kSkip);
  if (continued.status != 0 && continued.status != 1) __builtin_trap();
  if (!live.OutOfStep().empty()) __builtin_trap();
  return 0;
}
