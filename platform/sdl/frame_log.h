// A diagnostic record of when the window shows what, asked for with
// KAVELIN_FRAME_LOG=FILE: lines "MS EVENT", milliseconds since the process
// started. "start EPOCH_MS" first (the wall time of that moment, to compare with
// outside measurements), then the steps of the window's start ("window-start":
// the window's code runs; "video-ready": SDL's video is up; "window-open": the
// window exists), "first-present", "first-poll" (the program's first
// keyboard poll), each "key" taken from the window system, the "present"
// that first shows a change of the screen after a key, "drawn US" for every
// present with the microseconds it took ("drawn US whole" where all of the
// window was drawn: the first picture, a new size), and with a sound device
// "sound-ready US" (SDL's sound started, after the first picture), each
// "sound-open US" (the device opened, at the start and at the first tone after
// a rest), "sound-rest US" (closed after a stretch of silence), each "sound"
// (the time of the device's call that rendered sound after silence) and
// "underruns N" when the count of the device's late calls grows and once more
// at the end.
#pragma once

#include <chrono>
#include <cstdio>

namespace platform {

class FrameLog {
 public:
  using Clock = std::chrono::steady_clock;

  FrameLog();  // opens the file KAVELIN_FRAME_LOG names, if any
  // The moment the times count from, when the window starts later than the
  // process (loaded as a module): before any log is opened.
  static void SetProcessStart(Clock::time_point at);
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  bool On() const { return file_ != nullptr; }
  void Write(Clock::time_point at, const char* event);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace platform
