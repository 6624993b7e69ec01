// A diagnostic record of when the window shows what, asked for with
// KAVELIN_FRAME_LOG=FILE: lines "MS EVENT", milliseconds since the process
// started. "start EPOCH_MS" first (the wall time of that moment, to compare with
// outside measurements), then "first-present", "first-poll" (the program's first
// keyboard poll), each "key" taken from the window system, the "present"
// that first shows a change of the screen after a key, and "drawn US" for
// every present with the microseconds it took ("drawn US whole" where all of
// the window was drawn: the first picture, a new size).
#pragma once

#include <chrono>
#include <cstdio>

namespace platform {

class FrameLog {
 public:
  using Clock = std::chrono::steady_clock;

  FrameLog();  // opens the file KAVELIN_FRAME_LOG names, if any
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  bool On() const { return file_ != nullptr; }
  void Write(Clock::time_point at, const char* event);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace platform
