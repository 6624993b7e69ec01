/*
 * Writes timed event lines to the file named by KAVELIN_FRAME_LOG, counted from processStart;
 * without an open file, Write does nothing.
 */
#include "platform/sdl/frame_log.h"

#include <cstdlib>

namespace platform {

namespace {

// The moment the program's own code first runs.
FrameLog::Clock::time_point processStart = FrameLog::Clock::now();

}  // namespace

void FrameLog::SetProcessStart(Clock::time_point at) { processStart = at; }

FrameLog::FrameLog() {
  if (const char* path = std::getenv("KAVELIN_FRAME_LOG"); path && *path) file_ = std::fopen(path, "w");
  if (!file_) return;
  const auto sinceStart = Clock::now() - processStart;
  // Going back from now by the steady clock's elapsed time gives the wall time of the start.
  const auto epoch = std::chrono::system_clock::now() - sinceStart;
  std::fprintf(
      file_, "0.000 start %lld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(epoch.time_since_epoch()).count()));
}

FrameLog::~FrameLog() {
  if (file_) std::fclose(file_);
}

void FrameLog::Write(Clock::time_point at, const char* event) {
  if (!file_) return;
  std::fprintf(file_, "%.3f %s\n", std::chrono::duration<double, std::milli>(at - processStart).count(), event);
  // Flushed line by line, so a crash loses no earlier events.
  std::fflush(file_);
}

}  // namespace platform
