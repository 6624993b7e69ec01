// The sound device: opening it quietly, feeding it from the tone player, closing it.
#include "platform/sdl/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform {

namespace {

constexpr int kSampleRate = 48000;

// Sends standard error to /dev/null until Restore() or the end of the scope.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() { Restore(); }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

}  // namespace

void SoundDevice::Start(bool off) {
  if (off) {
    std::cerr << "kavelin: sound is off (--no-sound)\n";
    return;
  }
  // The sound system's own libraries print their complaints about a missing
  // device straight to standard error; the one line below says it instead.
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.Restore();
    std::cerr << "kavelin: sound is off: no audio device (" << SDL_GetError() << ")\n";
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SoundDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  quiet.Restore();
  if (device_ == 0) {
    std::cerr << "kavelin: sound is off: no audio device (" << SDL_GetError() << ")\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  sampleRate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
}

void SDLCALL SoundDevice::Callback(void* userdata, Uint8* stream, int length) {
  auto* self = static_cast<SoundDevice*>(userdata);
  self->speaker_.RenderSamples(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / sizeof(float),
                               self->sampleRate_);
}

void SoundDevice::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace platform
