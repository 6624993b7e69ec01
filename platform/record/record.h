// Record and replay: a recording is a decorator on the machine that writes down
// everything the program observed from it, in order; a replay hands the program
// those observations again, so the same game comes to the same screens, tones
// and printer bytes whatever the speed of the machine.
//
// What the program observes: each keyboard poll (empty, or the key), each clock
// reading, each wait for time to pass, what its printer port answered, and how
// much time the speaker was given during each of those calls (as nanoseconds
// through AdvanceTime, or as samples a sound device took). The file is text:
//
//   kavelin-record 1 kavelin VERSION
//   start HH:MM:SS.hh printer|no-printer
//   t N V [@NS]     N clock readings of V seconds since midnight, exactly as read
//   p N [@NS]       N empty keyboard polls
//   k HEX [@NS]     one key, its bytes in hexadecimal
//   w N [@NS]       N waits for time to pass
//   r N RATE        a sound device took N samples at RATE during the next call
//   po|pw LEN|pc A  the printer's open, write of LEN bytes, close: A is ok or an error number
//   end
//
// "@NS" is the speaker's time in each of the N calls, omitted when none.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

constexpr int kRecordFormat = 1;

// One line of a recording, parsed.
struct RecordEvent {
  char kind = 0;      // 't' 'p' 'k' 'w' 'r' 'o' (printer open) 'b' (write) 'c' (close)
  int64_t count = 1;  // t p w: the calls; r: the samples; b: the bytes
  int64_t value = 0;  // r: the rate; o b c: 0 ok, else the error number
  double clock = 0;   // t: the reading
  std::string key;    // k
  int64_t speakerNanos = 0;
  int line = 0;  // in the file
};

// Records a run. Put Speaker() where the frontend's speaker would go, run
// Around(program) on the frontend, and take Text() at the end.
class Recorder {
 public:
  // startSeconds: the time of day the run starts at. quantum: the speaker gets
  // its time in whole multiples of this (the rest carried over), so that a
  // frontend's ever-different wall-clock steps make runs of equal lines; zero
  // passes the time as it comes.
  Recorder(std::string programVersion, double startSeconds, SpeakerPort& speaker,
           std::chrono::nanoseconds quantum = {});
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  SpeakerPort& Speaker();
  // program() with the host and the printer port in force wrapped for the run.
  std::function<void()> Around(std::function<void()> program);
  // The recording so far, with its end line.
  std::string Text() const;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

struct Recording;

// The event lines of a recording, checked, kept as the file's text and read
// one by one as the replay goes: a replay costs the file's size and no more.
class RecordEvents {
 public:
  // Reads the events in order.
  class Cursor {
   public:
    // The next event; false after the last.
    bool Next(RecordEvent& event);

   private:
    friend class RecordEvents;
    const RecordEvents* events_ = nullptr;
    size_t pos_ = 0;
    int line_ = 0;
  };
  Cursor Begin() const;
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  friend bool ParseRecording(std::string text, const std::string& programVersion, Recording& recording,
                             std::string& error);
  std::string text_;  // the whole file
  size_t begin_ = 0;  // the first event line
  size_t end_ = 0;    // the end line
  int firstLine_ = 0;
  size_t count_ = 0;
};

// A recording read back, or why it cannot be used ("line N: ...").
struct Recording {
  std::string version;  // of the program that made it
  double startSeconds = 0;
  bool printer = true;
  RecordEvents events;
};
// The most speaker time one call can have been given, and the most samples a
// sound device can have taken during one call: a day of them. A line past
// either is refused, so no loop of the replay runs longer than that.
constexpr int64_t kMostNanosPerCall = 86'400'000'000'000;
constexpr int64_t kMostSecondsOfSamplesPerCall = 86'400;
bool ParseRecording(std::string text, const std::string& programVersion, Recording& recording, std::string& error);

// Plays a recording back. Around(program) puts, for the run, a host that hands
// the program the recorded observations and gives the speaker in force the
// recorded time, and a printer port that gives the recorded answers while the
// bytes go on to the port in force at replay time. Paced, the host under it (a
// window) goes on being served, the clock readings wait for the wall clock to
// reach them, and a key of the host's ends the replay. The replay ends as a
// key script does, at the first read after the last event (runtime::ProgramEnd).
class Replayer {
 public:
  // speaker: the port that gets the recorded time (the tone player), whatever
  // the frontend was given.
  Replayer(Recording recording, SpeakerPort& speaker, bool paced = false);
  ~Replayer();
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  std::function<void()> Around(std::function<void()> program);
  // Set when the program asked for something other than what the recording
  // holds next: which, and the line.
  const std::string& OutOfStep() const;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// A speaker port that lets a frontend run without moving the real speaker: time
// passes without a trace and samples are silent. A paced replay gives it to the
// window, since the replay itself gives the speaker its recorded time.
class SilentSpeaker : public SpeakerPort {
 public:
  void AdvanceTime(std::chrono::nanoseconds) override {}
  void RenderSamples(float* out, size_t count, int) override;
  bool Sounding() const override { return false; }
  void StartLog() override {}
  std::vector<ToneEntry> TakeLog() override { return {}; }
};

}  // namespace platform
