/*
 * Turns the frontend's key presses into screenshots, sound captures and volume changes. Press
 * sorts the key and calls the action; Attach supplies the tap that capture and volume work on.
 * While a capture runs, wav_ is open, and that alone marks it as running: Tend drains the tap into
 * the file at intervals, and StopCapture does a last drain before closing it. If the file can take
 * no more, Drain ends the capture itself.
 */
#include "platform/sdl/hotkeys.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/output_file.h"
#include "platform/pc/readback.h"
#include "platform/report.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/pictures_folder.h"
#include "platform/sdl/timed_file.h"

namespace platform {

namespace {

// How often the game thread takes what a capture copied, and how much the copy
// holds in between: a game thread held up longer than that loses sound (written
// as silence, so the file keeps its time).
constexpr auto kDrainEvery = std::chrono::milliseconds(100);
// At 48000 samples a second this is room for 192000 samples.
constexpr int kCaptureRoomSeconds = 4;

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

}  // namespace

FrontendKey FrontendKeyOf(const SDL_Keysym& key) {
  if (IsFullscreenToggle(key)) return FrontendKey::kFullscreen;
  // Ctrl has to be held without Alt or the GUI key; other combinations go to the game.
  if (!(key.mod & KMOD_CTRL) || (key.mod & (KMOD_ALT | KMOD_GUI))) return FrontendKey::kNone;
  switch (key.sym) {
    case SDLK_F5: return FrontendKey::kScreenshot;
    case SDLK_F6: return FrontendKey::kCapture;
    case SDLK_F7: return FrontendKey::kQuieter;
    case SDLK_F8: return FrontendKey::kLouder;
    case SDLK_F9: return FrontendKey::kMute;
    default: return FrontendKey::kNone;
  }
}

void FrontendKeys::Attach(SoundTap* tap, int sampleRate) {
  // A rate of zero or less counts as no device, so a set tap_ means a usable sampleRate_, which
  // the later division relies on.
  tap_ = sampleRate > 0 ? tap : nullptr;
  sampleRate_ = tap_ ? sampleRate : 0;
  if (tap_) tap_->SetGain(muted_ ? 0.0f : VolumeGain(volume_));
}

void FrontendKeys::Press(const SDL_Keysym& key, bool repeat) {
  const FrontendKey what = FrontendKeyOf(key);
  if (repeat && what != FrontendKey::kQuieter && what != FrontendKey::kLouder) return;
  switch (what) {
    case FrontendKey::kScreenshot: Screenshot(); break;
    case FrontendKey::kCapture: ToggleCapture(); break;
    // A volume step also ends a mute, whereas the mute key keeps volume_ for its return.
    case FrontendKey::kQuieter: SetVolume(volume_ - kVolumeStep, false); break;
    case FrontendKey::kLouder: SetVolume(volume_ + kVolumeStep, false); break;
    case FrontendKey::kMute: SetVolume(volume_, !muted_); break;
    case FrontendKey::kNone:
    case FrontendKey::kFullscreen: break;
  }
}

void FrontendKeys::Screenshot() {
  std::string error, png, path;
  const std::string folder = PicturesFolder(error);
  if (folder.empty()) {
    Warn("cannot save a screenshot: " + error);
    return;
  }
  // The name is taken by an empty file first, which the picture then replaces
  // whole: a file of the same name made meanwhile is never written over.
  const int fd = CreateTimedFile(folder, ".png", std::time(nullptr), path, error);
  if (fd < 0) {
    Warn("cannot save a screenshot: " + error);
    return;
  }
  close(fd);
  // On failure the file that held the name is removed, so no empty picture stays behind.
  if (!EncodeScreenshot(png, error) || !WriteOutputFile(path, png, error)) {
    unlink(path.c_str());
    Warn("cannot save a screenshot as " + path + ": " + error);
    return;
  }
  Warn("screenshot saved as " + path);
}

void FrontendKeys::ToggleCapture() {
  if (wav_.Open()) {
    StopCapture();
    return;
  }
  if (!tap_) {
    Warn(std::string("no sound to capture: ") +
         (soundOff_ ? "the sound is off (--no-sound)" : "there is no sound device"));
    return;
  }
  std::string error;
  const std::string folder = PicturesFolder(error);
  // With no folder, error still has the reason from PicturesFolder, and the one warning below
  // serves both failures.
  const int fd = folder.empty() ? -1 : CreateTimedFile(folder, ".wav", std::time(nullptr), wavPath_, error);
  if (fd < 0) {
    Warn("cannot capture the sound: " + error);
    return;
  }
  if (!wav_.Start(fd, sampleRate_, error)) {
    unlink(wavPath_.c_str());
    Warn("cannot capture the sound to " + wavPath_ + ": " + error);
    return;
  }
  lost_ = 0;
  lastDrain_ = std::chrono::steady_clock::now();
  // The tap starts copying only once the file is open and its header written, so a failed start
  // leaves no capture running.
  tap_->StartCapture(static_cast<size_t>(sampleRate_) * kCaptureRoomSeconds);
  Warn("capturing the sound to " + wavPath_ + " (Ctrl+F6 stops)");
}

// What the tap copied, into the file; false after one line when the file
// could take no more (the capture then ends there).
bool FrontendKeys::Drain() {
  uint64_t dropped = 0;
  tap_->Take(taken_, dropped);
  lost_ += dropped;
  std::string error;
  // The dropped samples came after the taken ones, so they are written as silence in just that
  // place and later sound keeps its time.
  if (wav_.Append(taken_.data(), taken_.size(), dropped, error)) return true;
  tap_->StopCapture();
  const double seconds = wav_.Seconds();
  wav_.Close();
  Warn("the sound capture stopped at " + Seconds(seconds) + ": " + error + "; " + wavPath_ + " keeps what was written");
  return false;
}

void FrontendKeys::StopCapture() {
  // Copying is switched off before the last drain, which then collects what the tap still holds.
  tap_->StopCapture();
  // A failed drain has already closed the file and said so, so a second message is avoided.
  if (!Drain()) return;
  const double seconds = wav_.Seconds();
  wav_.Close();
  std::string said = "sound captured to " + wavPath_ + " (" + Seconds(seconds);
  // 24000 lost samples at a rate of 48000 are reported as 0.5 s.
  if (lost_ > 0)
    said +=
        ", of which " + Seconds(static_cast<double>(lost_) / sampleRate_) + " silence where the program was held up";
  Warn(said + ")");
}

void FrontendKeys::Tend(std::chrono::steady_clock::time_point now) {
  // Cheap to call often: it takes samples once 100 ms have passed since the last take.
  if (!wav_.Open() || now - lastDrain_ < kDrainEvery) return;
  lastDrain_ = now;
  Drain();
}

void FrontendKeys::End() {
  if (wav_.Open()) StopCapture();
}

void FrontendKeys::SetVolume(int volume, bool muted) {
  volume_ = std::clamp(volume, 0, 100);
  muted_ = muted;
  // Muting is a gain of 0, and without a tap the setting is kept for the next Attach to apply.
  if (tap_) tap_->SetGain(muted_ ? 0.0f : VolumeGain(volume_));
  const char* off = tap_ ? "" : "; the sound is off";
  if (muted_) {
    Warn("sound muted (Ctrl+F9 again: volume " + std::to_string(volume_) + ")" + off);
  } else {
    Warn("volume " + std::to_string(volume_) + off);
  }
}

}  // namespace platform
