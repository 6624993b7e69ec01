// The sound device of the window: it renders the tone player's samples in the
// device's own thread, and keeps the sound libraries' own complaints off
// standard error, saying in one line instead why there is no sound. A device
// that stops taking samples is given up, and never waited for.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/sound_tap.h"

namespace platform {

class SoundDevice {
 public:
  explicit SoundDevice(SpeakerPort& speaker) : speaker_(speaker) {}
  ~SoundDevice() { Close(); }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default device and starts it, unless off; one line on standard
  // error says when there is no sound and why. The samples go out at `gain`.
  void Start(bool off, float gain = 1.0f);
  // What the samples pass through on their way to the device, and its sample
  // rate: null and 0 without a device.
  SoundTap* Tap();
  int SampleRate() const;
  // The length of one call's samples: zero without a device.
  std::chrono::steady_clock::duration Buffer() const { return device_ != 0 ? buffer_ : Clock::duration{}; }
  // True while the device drives the speaker; otherwise the caller lets time
  // pass on it by the clock. Called often on the game thread, which watches the
  // device here: one that takes no samples for a moment no longer drives the
  // speaker, which is given the time since its last samples, and one that takes
  // none for a few seconds is given up, with one line.
  bool Playing();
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

  void GiveUp();
  bool ThreadComesRound() const;

  SpeakerPort& speaker_;
  SDL_AudioDeviceID device_ = 0;
  Link* link_ = nullptr;
  Clock::duration buffer_{};  // the length of one call's samples
  bool stalled_ = false;
  bool givenUp_ = false;
  std::vector<int> pipes_;  // pipes the device opened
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
