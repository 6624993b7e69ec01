// What --record and --replay put around a run of the program: the recorder
// around the frontend's machine, or the replay in place of its keys and clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cli/options.h"
#include "platform/machine.h"
#include "platform/record/record.h"

namespace platform {

class RecordSession {
 public:
  RecordSession(const Options& options, SpeakerPort& speaker);

  // Reads the recording to replay; false after one line saying why.
  bool Prepare();
  // The program, the speaker port and the start time the frontend is to run with.
  std::function<void()> Program(const std::function<void()>& program);
  SpeakerPort& Speaker();
  double StartSeconds() const;
  // After the run: writes the recording, says when a replay went out of step;
  // the status the run ends with.
  int Finish(int status);

 private:
  const Options& options_;
  SpeakerPort& speaker_;
  SilentSpeaker silent_;
  std::optional<double> recording_;  // the start of the recording replayed
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Replayer> replayer_;
};

}  // namespace platform
