// The sound device of the window: it renders the tone player's samples in the
// device's own thread, and keeps the sound libraries' own complaints off
// standard error, saying in one line instead why there is no sound. A device
// that stops taking samples is given up, and never waited for. After a stretch
// of silence the device is closed, so that its thread does not wake the
// machine a hundred times a second for nothing, and opened again at the next
// tone, which then starts late by the opening but loses nothing.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/frame_log.h"
#include "platform/sdl/sound_tap.h"

namespace platform {

// How the game thread watches the device. Tests shorten them.
struct SoundDeviceTimes {
  // Without a call for this long, while watched, a device no longer drives the
  // speaker (it calls every 10 or 20 ms); for giveUpAfter, it has stopped.
  std::chrono::steady_clock::duration stallAfter = std::chrono::milliseconds(150);
  std::chrono::steady_clock::duration giveUpAfter = std::chrono::seconds(3);
  // A longer gap between two looks is not watched (the process itself was stopped).
  std::chrono::steady_clock::duration longestLook = std::chrono::seconds(1);
  // At the end, how long a device's thread has to show it still comes round.
  std::chrono::steady_clock::duration closeGrace = std::chrono::milliseconds(300);
  // The silence after which the device is closed until the next tone.
  std::chrono::steady_clock::duration restAfter = std::chrono::seconds(2);
};
// The times of the devices started from now on.
void SetSoundDeviceTimes(const SoundDeviceTimes& times);
SoundDeviceTimes GetSoundDeviceTimes();

class SoundDevice {
 public:
  explicit SoundDevice(SpeakerPort& speaker) : speaker_(speaker) {}
  ~SoundDevice() { Close(); }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default device and starts it, unless off; one line on standard
  // error says when there is no sound and why. The samples go out at `gain`.
  // The log, when on, gets the device's closings and openings after silence.
  void Start(bool off, float gain = 1.0f, FrameLog* log = nullptr);
  // What the samples pass through on their way to the device, and its sample
  // rate: null and 0 without a device. They outlast the device's rests.
  SoundTap* Tap();
  int SampleRate() const;
  // The length of one call's samples: zero without a device.
  std::chrono::steady_clock::duration Buffer() const { return device_ != 0 ? buffer_ : Clock::duration{}; }
  // True while the device drives the speaker; otherwise the caller lets time
  // pass on it by the clock. Called often on the game thread, which watches the
  // device here: one that takes no samples for a moment no longer drives the
  // speaker, which is given the time since its last samples, and one that takes
  // none for a few seconds is given up, with one line. A speaker silent for a
  // stretch (no capture running) lets the device rest, closed; the first call
  // that finds the speaker sounding again opens it, before any time passes on
  // the speaker, and a device that cannot be opened again is one line and no
  // sound from then on.
  bool Playing();
  // Whether the device is closed for a rest.
  bool Resting() const { return resting_; }
  // The calls so far.
  uint64_t Calls() const;
  // The game thread's wait on the device: a descriptor that turns readable
  // once a call has changed what a wait on the speaker looks at (an entry
  // ended; any call, for a speaker that does not count its changes), -1
  // without a device. TakeWake() says whether one has since it was last taken,
  // and makes the descriptor quiet again.
  int WakeDescriptor() const;
  bool TakeWake();
  // For the frame log: the calls that came too late, the device having run
  // dry meanwhile (later than two calls' samples after the one before); and,
  // once per new one, when a call last rendered sound after silence.
  uint64_t Underruns() const;
  bool TakeSoundStart(std::chrono::steady_clock::time_point& at);
  // Closes the device, or leaves it to the end of the process when its thread
  // does not come round: closing would wait for that thread.
  void Close();

  struct Link;  // what the device's thread sees

 private:
  using Clock = std::chrono::steady_clock;

  // Opens the device on link_ and starts it; false with the reason. The first
  // opening takes the device's own rate, later ones ask for the same again.
  bool Open(bool first, std::string& why);
  void GiveUp();
  bool ThreadComesRound() const;
  void Rest(Clock::time_point now);
  // Whether the rest's closing has ended, waiting for it up to the close grace.
  bool Closed();
  bool Reopen();

  SpeakerPort& speaker_;
  SoundDeviceTimes times_;
  FrameLog* log_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  Link* link_ = nullptr;
  Clock::duration buffer_{};  // the length of one call's samples
  bool stalled_ = false;
  bool givenUp_ = false;
  bool resting_ = false;
  bool mayRest_ = false;
  std::shared_ptr<std::atomic<bool>> closed_;  // set once the rest's closing has ended
  Clock::time_point lastSounding_{};           // when the speaker was last seen sounding
  std::vector<int> pipes_;                     // pipes the device opened
  // The device's calls as the game thread last saw them.
  uint64_t seenCalls_ = 0;
  Clock::time_point quietSince_{};
  Clock::time_point lastLook_{};
  int64_t seenSoundStart_ = 0;
};

// SDL_Quit, except while a sound device that was given up is still open in the
// process: then everything but the sound, which would wait for that device.
void QuitSdl();

}  // namespace platform
