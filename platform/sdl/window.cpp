// The window: it shows the visible page at the 4:3 shape of the displays the
// program was made for, takes the keyboard, and keeps the sound going. Every
// keyboard poll and clock read of the program passes through here; those that
// find nothing to do rest the CPU for a millisecond, so a program waiting for a
// key costs next to nothing. The picture is scaled on the CPU into the window's
// own surface, and only the part that changed is redrawn and handed to the
// display (a blinking cursor is a few dozen pixels), at most once per frame.
#include "platform/sdl/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/machine_scope.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/scaler.h"
#include "platform/video.h"
#include "runtime/error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The moment the program's own code first runs, for the frame log.
const Clock::time_point processStart = Clock::now();

// A diagnostic record of when the window shows what, asked for with
// KAVELIN_FRAME_LOG=FILE: lines "MS EVENT", milliseconds since the process
// started. "start EPOCH_MS" first (the wall time of that moment, to compare with
// outside measurements), then "first-present", "first-poll" (the program's first
// keyboard poll), each "key" taken from the window system, and the "present"
// that first shows a change of the screen after a key.
class FrameLog {
 public:
  FrameLog() {
    if (const char* path = std::getenv("KAVELIN_FRAME_LOG"); path && *path) file_ = std::fopen(path, "w");
    if (!file_) return;
    const auto sinceStart = Clock::now() - processStart;
    const auto epoch = std::chrono::system_clock::now() - sinceStart;
    std::fprintf(file_, "0.000 start %lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(epoch.time_since_epoch()).count()));
  }
  ~FrameLog() {
    if (file_) std::fclose(file_);
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  bool On() const { return file_ != nullptr; }
  void Write(Clock::time_point at, const char* event) {
    if (!file_) return;
    std::fprintf(file_, "%.3f %s\n", std::chrono::duration<double, std::milli>(at - processStart).count(), event);
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

constexpr int kBaseWidth = 640;  // the base window, 4:3
constexpr int kBaseHeight = 480;
constexpr auto kRest = std::chrono::milliseconds(1);
constexpr auto kLongestKeyWait = std::chrono::milliseconds(50);  // time still flows for a silent speaker
constexpr auto kPumpInterval = std::chrono::milliseconds(4);  // a key waits at most this long
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(267);  // 16 frames at 60 Hz

// Seconds since local midnight, in hundredths.
double WallTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long hundredths = now.tv_nsec / 10'000'000;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(hundredths) / 100.0;
}

// The bounding box of the pixels that differ, or an empty box.
PixelRect Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int top = -1, bottom = -1, left = kPixelWidth, right = -1;
  for (int y = 0; y < kPixelHeight; ++y) {
    const uint32_t* ra = &a[static_cast<size_t>(y) * kPixelWidth];
    const uint32_t* rb = &b[static_cast<size_t>(y) * kPixelWidth];
    if (std::memcmp(ra, rb, kPixelWidth * sizeof(uint32_t)) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (ra[x0] == rb[x0]) ++x0;
    int x1 = kPixelWidth - 1;
    while (ra[x1] == rb[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

class WindowMachine final : public Host {
 public:
  WindowMachine(const Options& options, SpeakerPort& speaker) : options_(options), speaker_(speaker) {}
  ~WindowMachine() override { Stop(); }
  WindowMachine(const WindowMachine&) = delete;
  WindowMachine& operator=(const WindowMachine&) = delete;

  bool Start(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = SDL_GetError();
      return false;
    }
    sdlStarted_ = true;
    // On X11 the window system's own framebuffer, so a partial update sends only
    // the pixels that changed (a 3-D renderer behind the surface redraws it all).
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) {
      SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    int width = kBaseWidth * std::max(options_.scale, 1);
    int height = kBaseHeight * std::max(options_.scale, 1);
    if (options_.scale == 0) DefaultSize(width, height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("KAVELIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
      frame_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
    }
    SDL_StartTextInput();
    lastAdvance_ = Clock::now();
    blinkStart_ = lastAdvance_;
    Present(lastAdvance_);
    // After the first picture: finding a sound device can take a while.
    sound_.Start(options_.noSound);
    lastAdvance_ = Clock::now();
    return true;
  }

  std::string NextKey() override {
    if (!polled_) {
      polled_ = true;
      log_.Write(Clock::now(), "first-poll");
    }
    Service();
    if (!keys_.Empty()) return keys_.Pop();
    WaitForEvent();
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
    const int roomW = usable.w * 9 / 10;
    const int roomH = usable.h * 9 / 10;
    const int n = std::min(roomW / kBaseWidth, roomH / kBaseHeight);
    if (n >= 1) {
      width = kBaseWidth * n;
      height = kBaseHeight * n;
    } else {
      height = std::min(roomH, roomW * 3 / 4);
      width = height * 4 / 3;
    }
  }

  void Stop() {
    sound_.Close();
    if (canvasSurface_) SDL_FreeSurface(canvasSurface_);
    canvasSurface_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) QuitSdl();
    sdlStarted_ = false;
  }

  // What every poll and clock read does: time for a silent speaker, events, and
  // the picture when due.
  void Service() {
    Tend();
    if (closed_) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
  }

  // A printer busy for long: events and pictures go on; a close is taken up by
  // the next poll or clock read.
  void KeepAlive() override { Tend(); }

  void Tend() {
    const auto now = Clock::now();
    if (!sound_.Playing()) speaker_.AdvanceTime(now - lastAdvance_);
    lastAdvance_ = now;
    if (now >= nextPump_) {
      nextPump_ = now + kPumpInterval;
      PumpEvents();
    }
    if (!closed_ && now - lastPresent_ >= frame_ && NeedsPresent(now)) Present(now);
  }

  // An empty keyboard poll: the program is waiting for a key, so rest until the
  // window system has something (a key wakes it at once) or the picture is due
  // (a cursor blink, a change held back by the frame limit). Sleeping a fixed
  // millisecond instead would wake the CPU a thousand times a second.
  void WaitForEvent() {
    const auto now = Clock::now();
    auto until = now + kLongestKeyWait;
    const VideoMemory& v = Video();
    if (redrawAll_ || v.changes != presentedChanges_) until = std::min(until, lastPresent_ + frame_);
    if (v.mode != 9 && v.cursorVisible) {
      until = std::min(until, blinkStart_ + ((now - blinkStart_) / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod);
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(rest.count(), 1, kLongestKeyWait.count()));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms) == 0) return;
    Handle(e);
    PumpEvents();
    nextPump_ = Clock::now() + kPumpInterval;
  }

  void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED) {
          redrawAll_ = true;
        }
        break;
      case SDL_KEYDOWN:
        if (IsFullscreenToggle(e.key.keysym) && !e.key.repeat) ToggleFullscreen();
        if (std::string key = translator_.KeyDown(e.key.keysym); !key.empty()) TakeKey(std::move(key));
        break;
      case SDL_TEXTINPUT:
        for (auto& key : translator_.Text(e.text.text)) TakeKey(std::move(key));
        break;
      default: break;
    }
  }

  void TakeKey(std::string key) {
    keys_.Push(std::move(key));
    if (!log_.On()) return;
    log_.Write(Clock::now(), "key");
    if (!keyShown_) return;
    keyShown_ = false;
    changesAtKey_ = Video().changes;
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redrawAll_ = true;
  }

  bool CursorOn(Clock::time_point now) const { return ((now - blinkStart_) / kBlinkHalfPeriod) % 2 == 0; }

  bool NeedsPresent(Clock::time_point now) const {
    const VideoMemory& v = Video();
    if (redrawAll_ || v.changes != presentedChanges_) return true;
    const bool blinking = v.mode != 9 && v.cursorVisible;
    return blinking && CursorOn(now) != presentedCursor_;
  }

  void Present(Clock::time_point now) {
    lastPresent_ = now;
    presentedChanges_ = Video().changes;
    presentedCursor_ = CursorOn(now);
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    bool all = redrawAll_;
    redrawAll_ = false;
    if (target->w != canvasWidth_ || target->h != canvasHeight_ || !canvasSurface_) {
      if (!Resize(target->w, target->h)) return;
      all = true;
    }
    RenderVisible(pixels_, presentedCursor_);
    PixelRect changed{0, 0, kPixelWidth, kPixelHeight};
    if (!all) {
      changed = Difference(pixels_, shown_);
      if (changed.w == 0) return;
    }
    shown_ = pixels_;
    const PixelRect reach = scaler_.Reach(changed.x, changed.y, changed.x + changed.w, changed.y + changed.h);
    uint32_t* origin = canvas_.data() + static_cast<size_t>(picture_.y) * canvasWidth_ + picture_.x;
    scaler_.Scale(pixels_.data(), reach, origin, canvasWidth_);
    SDL_Rect rect = all ? SDL_Rect{0, 0, canvasWidth_, canvasHeight_}
                        : SDL_Rect{picture_.x + reach.x, picture_.y + reach.y, reach.w, reach.h};
    SDL_Rect to = rect;
    SDL_BlitSurface(canvasSurface_, &rect, target, &to);
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    if (!log_.On()) return;
    if (!presented_) {
      presented_ = true;
      log_.Write(Clock::now(), "first-present");
    }
    if (!keyShown_ && presentedChanges_ != changesAtKey_) {
      keyShown_ = true;
      log_.Write(Clock::now(), "present");
    }
  }

  bool Resize(int width, int height) {
    if (canvasSurface_) SDL_FreeSurface(canvasSurface_);
    canvasSurface_ = nullptr;
    canvasWidth_ = width;
    canvasHeight_ = height;
    canvas_.assign(static_cast<size_t>(width) * height, 0);  // the bars beside the picture stay black
    canvasSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.data(), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_RGB888);
    if (!canvasSurface_) return false;
    picture_ = PictureRect(width, height, options_.integerScaling);
    scaler_.Configure(picture_.w, picture_.h, options_.integerScaling);
    return true;
  }

  const Options& options_;
  SpeakerPort& speaker_;
  bool sdlStarted_ = false;
  SDL_Window* window_ = nullptr;
  SoundDevice sound_{speaker_};

  KeyTranslator translator_;
  KeyBuffer keys_;
  bool closed_ = false;

  // The picture: the page as last shown, and the window's pixels around it.
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> shown_;
  std::vector<uint32_t> canvas_;
  SDL_Surface* canvasSurface_ = nullptr;
  int canvasWidth_ = 0, canvasHeight_ = 0;
  SDL_Rect picture_{};
  PictureScaler scaler_{kPixelWidth, kPixelHeight};
  bool redrawAll_ = true;
  uint64_t presentedChanges_ = 0;
  bool presentedCursor_ = false;

  Clock::duration frame_ = std::chrono::microseconds(16'667);
  Clock::time_point lastPresent_{};
  Clock::time_point nextPump_{};
  Clock::time_point lastAdvance_{};
  Clock::time_point blinkStart_{};
  double lastReading_ = -1;

  FrameLog log_;
  bool polled_ = false;
  bool presented_ = false;
  bool keyShown_ = true;  // the screen has changed since the last key
  uint64_t changesAtKey_ = 0;
};

}  // namespace

SDL_Rect PictureRect(int width, int height, bool integerScaling) {
  // The picture is 4:3 whatever its 640 x 350 pixels: they are taller than wide.
  int w = width;
  int h = height;
  if (width * 3 > height * 4) {
    w = static_cast<int>(std::lround(height * 4 / 3.0));
  } else {
    h = static_cast<int>(std::lround(width * 3 / 4.0));
  }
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
