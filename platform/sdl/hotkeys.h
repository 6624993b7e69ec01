// The frontend's own keys, which the game never sees: full screen (the
// window's), a screenshot, a sound capture, and the volume.
#pragma once

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/sdl/sound_tap.h"
#include "platform/sdl/wav_writer.h"

namespace platform {

enum class FrontendKey { kNone, kFullscreen, kScreenshot, kCapture, kQuieter, kLouder, kMute };

// Alt+Enter full screen; Ctrl+F5 a screenshot, Ctrl+F6 a capture on and off,
// Ctrl+F7 / Ctrl+F8 the volume down / up, Ctrl+F9 mute. kNone for the game's keys.
FrontendKey FrontendKeyOf(const SDL_Keysym& key);

class FrontendKeys {
 public:
  static constexpr int kVolumeStep = 10;

  FrontendKeys(int volume, bool soundOff) : volume_(volume), soundOff_(soundOff) {}
  ~FrontendKeys() { End(); }
  FrontendKeys(const FrontendKeys&) = delete;
  FrontendKeys& operator=(const FrontendKeys&) = delete;

  // The sound device's tap and sample rate, once it plays; without it (null)
  // there is nothing to capture and the volume has nothing to scale.
  void Attach(SoundTap* tap, int sampleRate);
  // Does what a key press of the frontend's own does, each with one line on
  // standard error; full screen is left to the window. A held key repeats
  // only the volume's steps.
  void Press(const SDL_Keysym& key, bool repeat);
  // Often, on the game thread: what the capture took goes to its file.
  void Tend(std::chrono::steady_clock::time_point now);
  // At the end, however it comes: a capture still running is closed whole.
  void End();

  int Volume() const { return volume_; }
  bool Muted() const { return muted_; }

 private:
  void Screenshot();
  void ToggleCapture();
  void StopCapture();
  bool Drain();
  void SetVolume(int volume, bool muted);

  int volume_;
  bool muted_ = false;
  bool soundOff_;
  SoundTap* tap_ = nullptr;
  int sampleRate_ = 0;
  WavWriter wav_;
  std::string wavPath_;
  std::vector<float> taken_;
  uint64_t lost_ = 0;
  std::chrono::steady_clock::time_point lastDrain_{};
};

}  // namespace platform
