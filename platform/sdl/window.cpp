// The window: it shows the visible page at the 4:3 shape of the displays the
// program was made for, takes the keyboard, and keeps the sound going. Every
// keyboard poll and clock read of the program passes through here; those that
// find nothing to do rest the CPU for a millisecond, so a program waiting for a
// key costs next to nothing, and the picture is presented when it has changed,
// at most once per display frame.
#include "platform/sdl/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/sdl/keyboard.h"
#include "platform/video.h"
#include "runtime/error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaseWidth = 640;  // the base window, 4:3
constexpr int kBaseHeight = 480;
constexpr auto kRest = std::chrono::milliseconds(1);
constexpr auto kPumpInterval = std::chrono::milliseconds(1);
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(267);  // 16 frames at 60 Hz
constexpr int kSampleRate = 48000;

// Seconds since local midnight, in hundredths.
double WallTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long hundredths = now.tv_nsec / 10'000'000;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(hundredths) / 100.0;
}

class WindowMachine final : public Host {
 public:
  WindowMachine(const Options& options, SpeakerPort& speaker) : options_(options), speaker_(speaker) {}
  ~WindowMachine() override { Stop(); }
  WindowMachine(const WindowMachine&) = delete;
  WindowMachine& operator=(const WindowMachine&) = delete;

  bool Start(std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = SDL_GetError();
      return false;
    }
    sdlStarted_ = true;
    int width = kBaseWidth * std::max(options_.scale, 1);
    int height = kBaseHeight * std::max(options_.scale, 1);
    if (options_.scale == 0) DefaultSize(width, height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("KAVELIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // No vertical sync: a present must never hold up a clock read for a frame.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
    screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPixelWidth,
                                kPixelHeight);
    if (!screen_) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      maxTexture_ = std::min(info.max_texture_width > 0 ? info.max_texture_width : 8192,
                             info.max_texture_height > 0 ? info.max_texture_height : 8192);
    }
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
      frame_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
    }
    SDL_StartTextInput();
    StartSound();
    lastAdvance_ = Clock::now();
    blinkStart_ = lastAdvance_;
    Present(lastAdvance_);
    return true;
  }

  std::string NextKey() override {
    Service();
    if (!keys_.Empty()) return keys_.Pop();
    std::this_thread::sleep_for(kRest);
    return {};
  }

  double TimeOfDay() override {
    Service();
    const double now = WallTimeOfDay();
    // The same reading again: the program is waiting on the clock.
    if (now == lastReading_) std::this_thread::sleep_for(kRest);
    lastReading_ = now;
    return now;
  }

 private:
  void DefaultSize(int& width, int& height) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    // The largest whole multiple of the base size that leaves room for the frame.
    const int room_w = usable.w * 9 / 10;
    const int room_h = usable.h * 9 / 10;
    const int n = std::min(room_w / kBaseWidth, room_h / kBaseHeight);
    if (n >= 1) {
      width = kBaseWidth * n;
      height = kBaseHeight * n;
    } else {
      height = std::min(room_h, room_w * 3 / 4);
      width = height * 4 / 3;
    }
  }

  void StartSound() {
    if (options_.noSound) {
      std::cerr << "kavelin: sound is off (--no-sound)\n";
      return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::cerr << "kavelin: sound is off: no audio device (" << SDL_GetError() << ")\n";
      return;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &WindowMachine::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) {
      std::cerr << "kavelin: sound is off: no audio device (" << SDL_GetError() << ")\n";
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    sampleRate_ = have.freq;
    SDL_PauseAudioDevice(audio_, 0);
  }

  static void SDLCALL AudioCallback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<WindowMachine*>(userdata);
    self->speaker_.RenderSamples(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / sizeof(float),
                                 self->sampleRate_);
  }

  void Stop() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (screen_) SDL_DestroyTexture(screen_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    prescaled_ = screen_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
  }

  // What every poll and clock read does: time for a silent speaker, events, and
  // the picture when due.
  void Service() {
    const auto now = Clock::now();
    if (audio_ == 0) speaker_.AdvanceTime(now - lastAdvance_);
    lastAdvance_ = now;
    if (now >= nextPump_) {
      nextPump_ = now + kPumpInterval;
      PumpEvents();
    }
    if (closed_) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
    if (now - lastPresent_ >= frame_ && NeedsPresent(now)) Present(now);
  }

  void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: closed_ = true; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
          windowChanged_ = true;
          break;
        case SDL_KEYDOWN:
          if (IsFullscreenToggle(e.key.keysym) && !e.key.repeat) ToggleFullscreen();
          if (std::string key = translator_.KeyDown(e.key.keysym); !key.empty()) keys_.Push(std::move(key));
          break;
        case SDL_TEXTINPUT:
          for (auto& key : translator_.Text(e.text.text)) keys_.Push(std::move(key));
          break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: windowChanged_ = true; break;
        default: break;
      }
    }
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    windowChanged_ = true;
  }

  bool CursorOn(Clock::time_point now) const {
    return ((now - blinkStart_) / kBlinkHalfPeriod) % 2 == 0;
  }

  bool NeedsPresent(Clock::time_point now) const {
    const VideoMemory& v = Video();
    if (windowChanged_ || v.changes != presentedChanges_) return true;
    const bool blinking = v.mode != 9 && v.cursorVisible;
    return blinking && CursorOn(now) != presentedCursor_;
  }

  void Present(Clock::time_point now) {
    lastPresent_ = now;
    windowChanged_ = false;
    const VideoMemory& v = Video();
    presentedChanges_ = v.changes;
    presentedCursor_ = CursorOn(now);
    RenderVisible(pixels_, presentedCursor_);
    SDL_UpdateTexture(screen_, nullptr, pixels_.data(), kPixelWidth * static_cast<int>(sizeof(uint32_t)));

    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect dest = PictureRect(outW, outH, options_.integerScaling);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (options_.integerScaling || !Prescale(dest)) {
      SDL_RenderCopy(renderer_, screen_, nullptr, &dest);
    } else {
      SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
    }
    SDL_RenderPresent(renderer_);
  }

  // Sharp bilinear: the pixels are first blown up to whole multiples at least as
  // large as the picture (nearest neighbour), then smoothed down to its size, so
  // only the seams between pixels are blended.
  bool Prescale(const SDL_Rect& dest) {
    const int kx = std::max(1, (dest.w + kPixelWidth - 1) / kPixelWidth);
    const int ky = std::max(1, (dest.h + kPixelHeight - 1) / kPixelHeight);
    const int w = std::min(kPixelWidth * kx, maxTexture_);
    const int h = std::min(kPixelHeight * ky, maxTexture_);
    if (!prescaled_ || w != prescaledW_ || h != prescaledH_) {
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (!prescaled_) return false;
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      prescaledW_ = w;
      prescaledH_ = h;
    }
    if (SDL_SetRenderTarget(renderer_, prescaled_) != 0) return false;
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return true;
  }

  const Options& options_;
  SpeakerPort& speaker_;
  bool sdlStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  int prescaledW_ = 0, prescaledH_ = 0;
  int maxTexture_ = 8192;
  SDL_AudioDeviceID audio_ = 0;
  int sampleRate_ = kSampleRate;

  KeyTranslator translator_;
  KeyBuffer keys_;
  bool closed_ = false;
  bool windowChanged_ = true;
  std::vector<uint32_t> pixels_;
  uint64_t presentedChanges_ = 0;
  bool presentedCursor_ = false;
  Clock::duration frame_ = std::chrono::microseconds(16'667);
  Clock::time_point lastPresent_{};
  Clock::time_point nextPump_{};
  Clock::time_point lastAdvance_{};
  Clock::time_point blinkStart_{};
  double lastReading_ = -1;
};

// Puts a host and a speaker in force for a scope, and back afterwards.
class MachineScope {
 public:
  MachineScope(Host* host, SpeakerPort* speaker) : host_(CurrentHost()), speaker_(Speaker()) {
    SetHost(host);
    ConnectSpeaker(speaker);
  }
  ~MachineScope() {
    SetHost(host_);
    ConnectSpeaker(speaker_);
  }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Host* host_;
  SpeakerPort* speaker_;
};

}  // namespace

SDL_Rect PictureRect(int width, int height, bool integerScaling) {
  // The picture is 4:3 whatever its 640 x 350 pixels: they are taller than wide.
  int w = std::min(width, height * 4 / 3);
  int h = w * 3 / 4;
  if (integerScaling) {
    // Whole multiples across and down cannot make 4:3 exactly: take the largest
    // picture within 15% of it, or else the one nearest to it.
    const int maxX = std::max(1, width / kPixelWidth);
    const int maxY = std::max(1, height / kPixelHeight);
    double bestError = 1e9;
    long bestArea = -1;
    bool bestClose = false;
    for (int kx = 1; kx <= maxX; ++kx) {
      for (int ky = 1; ky <= maxY; ++ky) {
        const int cw = kPixelWidth * kx;
        const int ch = kPixelHeight * ky;
        const double error = std::abs(std::log(static_cast<double>(cw) / ch / (4.0 / 3.0)));
        const bool close = error <= std::log(1.15);
        const long area = static_cast<long>(cw) * ch;
        const bool better = close ? (!bestClose || area > bestArea) : (!bestClose && error < bestError);
        if (better) {
          bestError = error;
          bestArea = area;
          bestClose = close;
          w = cw;
          h = ch;
        }
      }
    }
  }
  return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

int RunWindowed(const Options& options, const std::function<void()>& program, SpeakerPort& speaker) {
  WindowMachine machine(options, speaker);
  std::string error;
  if (!machine.Start(error)) {
    std::cerr << "kavelin: cannot open a window (" << error << "); to run without a display, use --headless\n";
    return 1;
  }
  MachineScope scope(&machine, &speaker);
  try {
    program();
  } catch (const runtime::ProgramEnd&) {
    return 0;
  } catch (const runtime::Error& e) {
    std::cerr << "Error " << e.number() << ": " << runtime::ErrorText(e.number()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace platform
