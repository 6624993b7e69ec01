// The sound device of the window: it renders the tone player's samples in the
// device's own thread, and keeps the sound libraries' own complaints off
// standard error, saying in one line instead why there is no sound.
#pragma once

#include <SDL.h>

#include "platform/speaker.h"

namespace platform {

class SoundDevice {
 public:
  explicit SoundDevice(SpeakerPort& speaker) : speaker_(speaker) {}
  ~SoundDevice() { Close(); }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default device and starts it, unless off; one line on standard
  // error says when there is no sound and why.
  void Start(bool off);
  // True while the device drives the speaker; otherwise the caller lets time
  // pass on it by the clock.
  bool Playing() const { return device_ != 0; }
  void Close();

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int length);

  SpeakerPort& speaker_;
  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 0;
};

}  // namespace platform
