/*
 * Decides what the frontend runs with when a run is recorded or replayed. Prepare must be called
 * first: it fills the recorder, the replayer or neither, and Program, Speaker and Finish choose by
 * which is set. Finish comes after the run, when the recorder's text and the replayer's verdict
 * are complete.
 */
#include "platform/cli/record_session.h"

#include <chrono>
#include <utility>

#include "platform/output_file.h"
#include "platform/pc/wall_clock.h"
#include "platform/report.h"

namespace platform {

namespace {

constexpr size_t kMaxRecordingBytes = 64 << 20;
// The window's speaker time is recorded in whole milliseconds, so that equal
// calls make one line.
constexpr std::chrono::milliseconds kWindowQuantum{1};

}  // namespace

RecordSession::RecordSession(const Options& options, SpeakerPort& speaker) : options_(options), speaker_(speaker) {}

bool RecordSession::Prepare() {
  if (options_.record) {
    // A headless run starts at the clock time given in the options, a windowed one at the real
    // time of day.
    const double start = options_.headless ? options_.clockSeconds : WallTimeOfDay();
    recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, start, speaker_,
                                           options_.headless ? std::chrono::nanoseconds{} : kWindowQuantum);
  }
  if (!options_.replay) return true;
  const std::string& path = *options_.replay;
  std::string text, error;
  switch (ReadInputFile(path, kMaxRecordingBytes, text, error)) {
    case ReadOutcome::kRead: break;
    case ReadOutcome::kTooLong: Warn("--replay " + path + " is longer than the limit of 64 MB"); return false;
    case ReadOutcome::kFailed: Warn("cannot read --replay " + path + ": " + error); return false;
  }
  Recording recording;
  if (!ParseRecording(std::move(text), KAVELIN_VERSION, recording, error)) {
    Warn("--replay " + path + ", " + error);
    return false;
  }
  // Copied out first, because the next line moves the recording into the replayer.
  recording_ = recording.startSeconds;
  replayer_ = std::make_unique<Replayer>(std::move(recording), speaker_, !options_.headless);
  return true;
}

std::function<void()> RecordSession::Program(const std::function<void()>& program) {
  if (recorder_) return recorder_->Around(program);
  if (replayer_) return replayer_->Around(program);
  return program;
}

SpeakerPort& RecordSession::Speaker() {
  if (recorder_) return recorder_->Speaker();
  // A replay in the window gives the speaker its time itself.
  if (replayer_ && !options_.headless) return silent_;
  return speaker_;
}

// Without a replay this is the option's clock time, even in a window.
double RecordSession::StartSeconds() const { return recording_ ? *recording_ : options_.clockSeconds; }

int RecordSession::Finish(int status) {
  // A replay out of step, like a recording that can't be written, turns only a status of 0 into 1,
  // so the program's own failure code survives.
  if (replayer_ && !replayer_->OutOfStep().empty()) {
    Warn("--replay " + *options_.replay + ", " + replayer_->OutOfStep());
    if (status == 0) status = 1;
  }
  if (recorder_) {
    std::string error;
    if (!WriteOutputFile(*options_.record, recorder_->Text(), error)) {
      Warn("cannot write --record " + *options_.record + ": " + error);
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace platform
