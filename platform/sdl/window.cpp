// The window: it shows the visible page at the 4:3 shape of the displays the
// program was made for, takes the keyboard, and keeps the sound going. Every
// keyboard poll and clock read of the program passes through here; those that
// find nothing to do rest the CPU until an event or the next thing due (the
// clock's next hundredth, the sound device's next call, a blink), so a program
// waiting for a key costs next to nothing. Only the part of the page that changed
// is rendered, scaled and handed to the display (a blinking cursor is one cell),
// at most once per frame; the frame log notes how long each present took ("drawn US").
#include "platform/sdl/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <unistd.h>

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

#include "platform/machine.h"
#include "platform/pc/display.h"
#include "platform/pc/wall_clock.h"
#include "platform/report.h"
#include "platform/run_program.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/frame_log.h"
#include "platform/sdl/hotkeys.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/quiet.h"
#include "platform/stop_signals.h"
#include "runtime/error.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaseWidth = 640;  // the base window, 4:3
constexpr int kBaseHeight = 480;
// The longest rest: the device's watch and the window system's own upkeep are
// looked at this often, and an ending signal that came just as the rest began
// waits no longer than this.
constexpr auto kLongestRest = std::chrono::milliseconds(500);
// A wait on a speaker moved by the clock.
constexpr auto kShortRest = std::chrono::milliseconds(1);
// A wait on a sound device rests at most this long for its next call, well
// within the silence after which it no longer drives the speaker.
constexpr auto kLongestSoundRest = std::chrono::milliseconds(50);
constexpr auto kPumpInterval = std::chrono::milliseconds(4);       // a busy program looks for events this often
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(267);  // 16 frames at 60 Hz
constexpr auto kPointerRest = std::chrono::milliseconds(1500);     // a pointer still this long is hidden
// The first picture waits for the program's first wait, so that it shows what
// the program drew at its start and not the blank page; a program busy for
// longer is shown as it is then.
constexpr auto kFirstPictureAtLatest = std::chrono::milliseconds(50);
constexpr int kIconSize = 32;

// What shows the window on X: another program may destroy it at any moment (a
// taskbar's close, xdotool windowclose), and the requests already on their way
// then fail. Those failures are that window closing, not an error to end on.
struct XWindowWatch {
  Window window = 0;
  bool gone = false;
  XErrorHandler previous = nullptr;
  XIOErrorHandler previousIo = nullptr;
  // The connection to the server broke (the server ended or was killed). Xlib
  // would end the process there; the program ends instead as for a closed
  // window, with its outputs written.
  bool lost = false;
  // Set while SDL takes the window down: a connection that breaks then ends
  // that goodbye here, where Xlib would wait for the dead server's answer for
  // ever. Nothing uses the connection after it.
  sigjmp_buf* teardown = nullptr;
};
XWindowWatch xWatch;

int OnXError(Display* display, XErrorEvent* error) {
  if (xWatch.window != 0 && error->resourceid == xWatch.window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || xWatch.gone)) {
    xWatch.gone = true;
    return 0;
  }
  return xWatch.previous ? xWatch.previous(display, error) : 0;
}

// Instead of Xlib's own report of a broken connection: the window says it in
// one line when the program has ended.
int OnXIoError(Display*) {
  xWatch.lost = true;
  return 0;
}

// Xlib's last step after a broken connection, which ends the process unless
// replaced; every later request on that connection is dropped.
void OnXIoErrorExit(Display*, void*) {
  xWatch.lost = true;
  if (xWatch.teardown) siglongjmp(*xWatch.teardown, 1);
}

// Why no display could be found, from the variables that name one.
std::string NoDisplayReason() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    named += std::string(named.empty() ? "" : " or ") + name + "=" + value;
  }
  return named.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : "cannot reach " + named;
}

class WindowMachine final : public Host {
 public:
  WindowMachine(const WindowOptions& options, SpeakerPort& speaker) : options_(options), speaker_(speaker) {}
  ~WindowMachine() override { Stop(); }
  WindowMachine(const WindowMachine&) = delete;
  WindowMachine& operator=(const WindowMachine&) = delete;

  // False with the message to end on.
  bool Start(std::string& error) {
    log_.Write(Clock::now(), "window-start");
    // The frontend takes the ending signals itself (SDL would make SIGINT and
    // SIGTERM a quit event and leave the rest to end the process).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Before SDL's own handler, which passes on to this one, and puts this one
    // back before its last exchange with the server, when a window destroyed by
    // another program still answers with failures.
    xWatch.previous = XSetErrorHandler(&OnXError);
    xWatch.previousIo = XSetIOErrorHandler(&OnXIoError);
    xHandlerSet_ = true;
    // A window system's library that finds no server says so in its own words;
    // the one line of the message below says it instead.
    QuietStandardError quiet;
    const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    quiet.Restore();
    if (started != 0) {
      error = std::string("cannot open a window (") + SDL_GetError() + "); to run without a display, use --headless";
      return false;
    }
    sdlStarted_ = true;
    log_.Write(Clock::now(), "video-ready");
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driverName = driver ? driver : "";
    // Finding no display, SDL falls back to a driver that shows nothing; only one
    // asked for by name is meant.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driverName == "offscreen" || driverName == "dummy") && (!asked || !*asked)) {
      error = "no display (" + NoDisplayReason() + "); --headless runs without one";
      return false;
    }
    // On X11 the window system's own framebuffer, so a partial update sends only
    // the pixels that changed (a 3-D renderer behind the surface redraws it all).
    if (driverName == "x11") SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    std::string note;
    const SDL_Point size =
        FirstWindowSize(options_.scale, options_.integerScaling, known ? usable.w : 0, known ? usable.h : 0, note);
    if (!note.empty()) Warn(note);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("KAVELIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
    if (!window_) {
      error = std::string("cannot open a window (") + SDL_GetError() + "); to run without a display, use --headless";
      return false;
    }
    // Before the window is watched: a renderer may make SDL create it again.
    std::string how;
    if (!picture_.Open(window_, PictureChoiceFromEnvironment(), options_.integerScaling, how)) {
      error = how;
      return false;
    }
    if (!how.empty()) Warn(how);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SetIcon();
    if (driverName == "x11") WatchXWindow();
    log_.Write(Clock::now(), "window-open");
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
      frame_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
    }
    SDL_StartTextInput();
    lastAdvance_ = Clock::now();
    blinkStart_ = lastAdvance_;
    firstPictureBy_ = lastAdvance_ + kFirstPictureAtLatest;
    return true;
  }

  // The connection to the X server broke while the window was up.
  bool DisplayLost() const { return xWatch.lost; }

  std::string NextKey() override {
    if (!polled_) {
      polled_ = true;
      log_.Write(Clock::now(), "first-poll");
    }
    CatchUp();
    if (!keys_.Empty()) return keys_.Pop();
    ShowFirstPicture();
    WaitForEvent();
    return {};
  }

  // Rests no later than `until`, so a caller's own pace holds; a key ends the rest at once.
  std::string NextKeyBy(Clock::time_point until) override {
    CatchUp();
    if (keys_.Empty()) {
      ShowFirstPicture();
      Rest(std::min(until, NextDue(Clock::now())));
      CatchUp();
    }
    return keys_.Pop();
  }

  // The same reads as a loop on TimeOfDay; one that does not end at the first
  // reading is the program waiting.
  double ReadClockUntil(const std::function<bool(double)>& done) override {
    for (bool first = true;; first = false) {
      const double reading = TimeOfDay();
      if (done(reading)) return reading;
      if (first) ShowFirstPicture();
    }
  }

  double TimeOfDay() override {
    CatchUp();
    double now = WallTimeOfDay();
    // The same reading a third time running: the program is waiting on the
    // clock, which reads the same until the next hundredth of the wall clock.
    // A second read alone (the time just waited for, kept) costs no rest, nor
    // do the reads of the program's start, before its first picture is up.
    repeats_ = now == lastReading_ ? repeats_ + 1 : 0;
    if (repeats_ >= 2 && shown_) {
      Rest(std::min(NextHundredth(), NextDue(Clock::now())));
      now = WallTimeOfDay();
      repeats_ = now == lastReading_ ? repeats_ : 0;
    }
    lastReading_ = now;
    return now;
  }

 private:
  void SetIcon() {
    std::vector<uint8_t> mark = DrawIconMark(kIconSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(mark.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);  // a copy is kept
    SDL_FreeSurface(icon);
  }

  // On X: the window's real size, and its end when another program destroys it.
  void WatchXWindow() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xDisplay_ = info.info.x11.display;
    XSetIOErrorExitHandler(xDisplay_, &OnXIoErrorExit, nullptr);
    xWatch.window = info.info.x11.window;
    xWatch.gone = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    ReadRealSize();
  }

  void ReadRealSize() {
    if (!xDisplay_ || xWatch.gone) return;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(xDisplay_, xWatch.window, &root, &x, &y, &width, &height, &border, &depth) == 0) return;
    realWidth_ = static_cast<int>(width);
    realHeight_ = static_cast<int>(height);
  }

  void WatchX(const XEvent& x) {
    if (x.type == DestroyNotify && x.xdestroywindow.window == xWatch.window) xWatch.gone = true;
    // The part the server lost, to send again from the surface as it is.
    if (x.type == Expose && x.xexpose.window == xWatch.window) {
      picture_.Exposed({x.xexpose.x, x.xexpose.y, x.xexpose.width, x.xexpose.height});
    }
    if (x.type == ConfigureNotify && x.xconfigure.window == xWatch.window &&
        (x.xconfigure.width != realWidth_ || x.xconfigure.height != realHeight_)) {
      realWidth_ = x.xconfigure.width;
      realHeight_ = x.xconfigure.height;
      redrawAll_ = true;  // a move alone keeps the picture; what it uncovers comes as an exposure
    }
  }

  void StopWatchingX() {
    if (xHandlerSet_) {
      XSetErrorHandler(xWatch.previous);
      XSetIOErrorHandler(xWatch.previousIo);
    }
    xHandlerSet_ = false;
    xWatch = {};
    xDisplay_ = nullptr;
  }

  // Hidden in full screen, and in a window while the mouse rests: the game takes
  // no mouse, and the pointer would sit over the picture.
  void TendPointer(Clock::time_point now) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    const bool show = !full && now - lastMotion_ < kPointerRest;
    if (show == pointerShown_) return;
    pointerShown_ = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  void Stop() {
    hotkeys_.End();
    if (log_.On() && sound_.SampleRate() > 0) LogSound(Clock::now(), true);
    sound_.Close();
    picture_.Close();
    // With the server gone, SDL's goodbye to it would wait for its answers for
    // ever, or meet Xlib's end of the process on a connection of SDL's own:
    // the window and SDL's video are left to the end of the process.
    // A server that went away since the last look (killed as the program ends) is
    // found here, before the goodbye.
    if (xDisplay_ && !xWatch.lost) XSync(xDisplay_, False);
    sigjmp_buf teardown;
    if (sigsetjmp(teardown, 0) == 0) {
      xWatch.teardown = &teardown;
      if (window_ && !xWatch.lost) SDL_DestroyWindow(window_);
      window_ = nullptr;
      if (sdlStarted_ && !xWatch.lost) QuitSdl();
    }
    xWatch.teardown = nullptr;
    window_ = nullptr;
    sdlStarted_ = false;
    StopWatchingX();
  }

  // A printer busy for long: events and pictures go on, and a close or an
  // ending signal ends the wait at once.
  void KeepAlive() override { CatchUp(); }

  // A wait on the speaker: until the sound device's call that ends an entry
  // (or a short while, for the watch on a device that stops); without one,
  // until the current entry ends by the clock (the speaker says how long
  // nothing changes), and the speaker is given that time before the caller
  // looks at the queue again.
  void LetTimePass() override {
    CatchUp();
    ShowFirstPicture();
    const auto now = Clock::now();
    auto until = NextDue(now);
    if (sound_.Playing()) {
      // An entry ended since the caller last looked: it looks again at once.
      if (sound_.TakeWake()) return;
      if (const int wake = sound_.WakeDescriptor(); wake >= 0) {
        Rest(std::min(until, now + kLongestSoundRest), wake);
        sound_.TakeWake();
      }
      return;
    }
    const auto quiet = speaker_.Quiet();
    Rest(std::min(until, quiet > std::chrono::nanoseconds(0) ? now + quiet : now + kShortRest));
    CatchUp();
  }

  // What every poll, clock read and wait for time does first: brings the window
  // up to now (the time for a silent speaker, the events, the picture when due),
  // and ends the program when the window was closed or an ending signal came.
  void CatchUp() {
    if (!shown_ && Clock::now() >= firstPictureBy_) ShowFirstPicture();
    const auto now = Clock::now();
    if (shown_ && !sound_.Playing()) speaker_.AdvanceTime(now - lastAdvance_);
    lastAdvance_ = now;
    if (now >= nextPump_) {
      nextPump_ = now + kPumpInterval;
      PumpEvents();
      TendPointer(now);
      hotkeys_.Tend(now);
    }
    if (shown_ && !closed_ && now - lastPresent_ >= frame_ && NeedsPresent(now)) Present(now);
    if (log_.On()) LogSound(now, false);
    if (closed_ || xWatch.lost) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
    EndIfStopSignalled();
  }

  // The program's first wait: the first picture, then the sound device (finding
  // one can take a while). The speaker has been given no time before: what the
  // program queued starts now, with the device.
  void ShowFirstPicture() {
    if (shown_) return;
    shown_ = true;
    Present(Clock::now());
    sound_.Start(options_.noSound, VolumeGain(options_.volume), &log_);
    hotkeys_.Attach(sound_.Tap(), sound_.SampleRate());
    lastAdvance_ = Clock::now();
  }

  // An empty keyboard poll: the program is waiting for a key, so rest until the
  // window system has something (a key wakes it at once) or something is due
  // (a cursor blink, a change held back by the frame limit). A silent speaker
  // is given the time that passed when the rest ends.
  void WaitForEvent() { Rest(NextDue(Clock::now())); }

  // The next moment the window has something to do of itself: a picture held
  // back by the frame limit, the cursor's next blink, hiding the pointer; at
  // most the longest rest from now.
  Clock::time_point NextDue(Clock::time_point now) const {
    auto due = now + kLongestRest;
    if (!shown_) return std::max(std::min(due, firstPictureBy_), now);
    const VideoMemory& v = Video();
    if (redrawAll_ || picture_.HasExposed() || v.changes != presentedChanges_) {
      due = std::min(due, lastPresent_ + frame_);
    }
    if (v.mode != 9 && v.cursorVisible) {
      due = std::min(due, blinkStart_ + ((now - blinkStart_) / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod);
    }
    if (pointerShown_) due = std::min(due, lastMotion_ + kPointerRest);
    return std::max(due, now);
  }

  // When the wall clock's reading next changes: at its next whole hundredth.
  static Clock::time_point NextHundredth() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const auto now = Clock::now();
    constexpr long kHundredth = 10'000'000;
    return now + std::chrono::nanoseconds(kHundredth - wall.tv_nsec % kHundredth + kPastTheChange);
  }
  static constexpr long kPastTheChange = 20'000;  // ns: wakes just after it, not just before

  // Sleeps until `until`, a window event or (with `wake`, a descriptor) the
  // sound device's call, whichever comes first; the events are taken at once.
  // On X it waits on the server's connection itself, so a rest can end at the
  // nanosecond and on the device; elsewhere SDL waits, to the millisecond.
  void Rest(Clock::time_point until, int wake = -1) {
    const auto now = Clock::now();
    if (until <= now || closed_ || xWatch.lost) return;
    if (xDisplay_ && !xWatch.gone) {
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XPending(xDisplay_) > 0) {
        PumpEvents();
        nextPump_ = now + kPumpInterval;
        return;
      }
      if (xWatch.lost) return;  // found by the look above
      pollfd fds[2] = {{ConnectionNumber(xDisplay_), POLLIN, 0}, {wake, POLLIN, 0}};
      const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
      const timespec span{static_cast<time_t>(rest.count() / 1'000'000'000),
                          static_cast<long>(rest.count() % 1'000'000'000)};
      // A signal ends the wait too: the device's thread never takes one.
      if (ppoll(fds, wake >= 0 ? 2 : 1, &span, nullptr) > 0 && (fds[0].revents & POLLIN) != 0) {
        PumpEvents();
        nextPump_ = Clock::now() + kPumpInterval;
      }
      return;
    }
    auto limit = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (wake >= 0) limit = std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(sound_.Buffer()));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, limit.count()))) == 0) {
      return;
    }
    Handle(e);
    PumpEvents();
    nextPump_ = Clock::now() + kPumpInterval;
  }

  // The sound device's starts of sound and late calls, into the frame log.
  void LogSound(Clock::time_point now, bool end) {
    Clock::time_point at;
    if (sound_.TakeSoundStart(at)) log_.Write(at, "sound");
    const uint64_t underruns = sound_.Underruns();
    if (underruns == loggedUnderruns_ && !end) return;
    loggedUnderruns_ = underruns;
    log_.Write(now, ("underruns " + std::to_string(underruns)).c_str());
  }

  void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    if (xWatch.gone || xWatch.lost) closed_ = true;
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        // An exposure needs the picture sent again, not drawn: on X the server's
        // own exposures say which part, elsewhere it is all of the window.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED && !xDisplay_) picture_.Exposed({0, 0, 1 << 16, 1 << 16});
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
          redrawAll_ = true;
        }
        break;
      case SDL_KEYDOWN:
        if (IsFullscreenToggle(e.key.keysym) && !e.key.repeat) ToggleFullscreen();
        hotkeys_.Press(e.key.keysym, e.key.repeat != 0);
        if (std::string key = translator_.KeyDown(e.key.keysym); !key.empty()) TakeKey(std::move(key));
        break;
      case SDL_TEXTINPUT:
        for (auto& key : translator_.Text(e.text.text)) TakeKey(std::move(key));
        break;
      case SDL_MOUSEMOTION: lastMotion_ = Clock::now(); break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET: redrawAll_ = true; break;  // the renderer's textures lost what they held
      case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) WatchX(e.syswm.msg->msg.x11.event);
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
    // Without a window manager the change may not happen at all although SDL
    // takes it as done; what the window really is comes from the server.
    ReadRealSize();
    redrawAll_ = true;
  }

  bool CursorOn(Clock::time_point now) const { return ((now - blinkStart_) / kBlinkHalfPeriod) % 2 == 0; }

  bool NeedsPresent(Clock::time_point now) const {
    const VideoMemory& v = Video();
    if (redrawAll_ || picture_.HasExposed() || v.changes != presentedChanges_) return true;
    const bool blinking = v.mode != 9 && v.cursorVisible;
    return blinking && CursorOn(now) != presentedCursor_;
  }

  void Present(Clock::time_point now) {
    const auto began = Clock::now();
    lastPresent_ = now;
    presentedChanges_ = Video().changes;
    presentedCursor_ = CursorOn(now);
    const bool all = redrawAll_;
    redrawAll_ = false;
    // Only the parts of the page that changed are rendered, scaled and sent, and
    // what an exposure lost is sent again; a new size draws the whole window.
    if (all) page_.Forget();
    const std::vector<PixelRect>& bands = page_.Look(presentedCursor_);
    if (bands.empty() && !all && !picture_.HasExposed()) return;
    for (const PixelRect& band : bands) RenderArea(pixels_, band, presentedCursor_);
    picture_.Show(pixels_, bands, all, realWidth_, realHeight_);
    if (!log_.On()) return;
    // How long the present took, for the figures of big screens.
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
    log_.Write(Clock::now(), ("drawn " + std::to_string(took) + (all ? " whole" : "")).c_str());
    if (!presented_) {
      presented_ = true;
      log_.Write(Clock::now(), "first-present");
    }
    if (!keyShown_ && presentedChanges_ != changesAtKey_) {
      keyShown_ = true;
      log_.Write(Clock::now(), "present");
    }
  }

  const WindowOptions& options_;
  SpeakerPort& speaker_;
  bool sdlStarted_ = false;
  SDL_Window* window_ = nullptr;
  Display* xDisplay_ = nullptr;  // on X only
  bool xHandlerSet_ = false;
  int realWidth_ = 0, realHeight_ = 0;  // 0: as SDL says
  Clock::time_point lastMotion_ = Clock::now();
  bool pointerShown_ = true;
  SoundDevice sound_{speaker_};
  FrontendKeys hotkeys_{options_.volume, options_.noSound};

  KeyTranslator translator_;
  KeyBuffer keys_;
  bool closed_ = false;

  // The picture: what of the page changed, the page's pixels, and the window's picture.
  PageChanges page_;
  std::vector<uint32_t> pixels_;
  WindowPicture picture_;
  bool redrawAll_ = true;
  uint64_t presentedChanges_ = 0;
  bool presentedCursor_ = false;

  Clock::duration frame_ = std::chrono::microseconds(16'667);
  Clock::time_point lastPresent_{};
  Clock::time_point nextPump_{};
  Clock::time_point lastAdvance_{};
  Clock::time_point blinkStart_{};
  Clock::time_point firstPictureBy_{};
  bool shown_ = false;  // the first picture is up and the sound started
  double lastReading_ = -1;
  int repeats_ = 0;  // reads in a row that found lastReading_

  FrameLog log_;
  bool polled_ = false;
  bool presented_ = false;
  bool keyShown_ = true;  // the screen has changed since the last key
  uint64_t changesAtKey_ = 0;
  uint64_t loggedUnderruns_ = 0;
};

}  // namespace

WholeMultiples ChooseWholeMultiples(int width, int height) {
  // Whole multiples across and down cannot make 4:3 exactly: the largest
  // picture within 15% of it, or else the largest of those nearest to it.
  WholeMultiples best;
  double bestError = 1e9;
  long bestArea = -1;
  for (int kx = 1; kx <= width / kPixelWidth; ++kx) {
    for (int ky = 1; ky <= height / kPixelHeight; ++ky) {
      const int cw = kPixelWidth * kx;
      const int ch = kPixelHeight * ky;
      const double error = std::abs(std::log(static_cast<double>(cw) / ch / (4.0 / 3.0)));
      const bool close = error <= std::log(1.15);
      const long area = static_cast<long>(cw) * ch;
      const bool nearer = error < bestError - 1e-9, asNear = !nearer && error < bestError + 1e-9;
      const bool better = close ? (!best.nearFourThree || area > bestArea)
                                : (!best.nearFourThree && (nearer || (asNear && area > bestArea)));
      if (better) {
        bestError = error;
        bestArea = area;
        best = {kx, ky, close};
      }
    }
  }
  return best;
}

std::string IntegerScalingNote(int width, int height) {
  const WholeMultiples m = ChooseWholeMultiples(width, height);
  if (m.x == 0 || m.nearFourThree) return {};
  char shape[16];
  std::snprintf(shape, sizeof shape, "%.2f", static_cast<double>(m.x * kPixelWidth) / (m.y * kPixelHeight));
  return "--integer-scaling: no whole multiple of " + std::to_string(kPixelWidth) + " x " +
         std::to_string(kPixelHeight) + " near 4:3 fits " + std::to_string(width) + " x " + std::to_string(height) +
         "; the nearest is " + std::to_string(m.x) + " x " + std::to_string(m.y) + ", " +
         std::to_string(m.x * kPixelWidth) + " x " + std::to_string(m.y * kPixelHeight) + " at " + shape + ":1";
}

SDL_Rect PictureRect(int width, int height, bool integerScaling) {
  // The picture is 4:3 whatever its 640 x 350 pixels: they are taller than wide.
  int w = width;
  int h = height;
  if (width * 3 > height * 4) {
    w = static_cast<int>(std::lround(height * 4 / 3.0));
  } else {
    h = static_cast<int>(std::lround(width * 3 / 4.0));
  }
  // Below one whole multiple, the plain fit.
  if (const WholeMultiples m = ChooseWholeMultiples(width, height); integerScaling && m.x > 0) {
    w = kPixelWidth * m.x;
    h = kPixelHeight * m.y;
  }
  return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

SDL_Point FirstWindowSize(int scale, bool integerScaling, int usableWidth, int usableHeight, std::string& note) {
  const auto fit = [](int w, int h) {
    const int height = std::min(h, w * 3 / 4);
    return SDL_Point{height * 4 / 3, height};
  };
  if (usableWidth <= 0 || usableHeight <= 0) {
    return {kBaseWidth * std::max(scale, 1), kBaseHeight * std::max(scale, 1)};
  }
  if (scale > 0) {
    const int fits = std::min(usableWidth / kBaseWidth, usableHeight / kBaseHeight);
    if (scale <= fits) return {kBaseWidth * scale, kBaseHeight * scale};
    const SDL_Point size =
        fits >= 1 ? SDL_Point{kBaseWidth * fits, kBaseHeight * fits} : fit(usableWidth, usableHeight);
    note = "--scale " + std::to_string(scale) + " does not fit the screen's usable " + std::to_string(usableWidth) +
           " x " + std::to_string(usableHeight) + "; the window is " +
           (fits >= 1 ? "--scale " + std::to_string(fits) + ", " : std::string()) + std::to_string(size.x) + " x " +
           std::to_string(size.y);
    return size;
  }
  // The default leaves room for the window's frame.
  const int roomW = usableWidth * 9 / 10;
  const int roomH = usableHeight * 9 / 10;
  if (integerScaling && roomW >= kPixelWidth && roomH >= kPixelHeight) {
    const SDL_Rect picture = PictureRect(roomW, roomH, true);
    return {picture.w, picture.h};
  }
  const int n = std::min(roomW / kBaseWidth, roomH / kBaseHeight);
  return n >= 1 ? SDL_Point{kBaseWidth * n, kBaseHeight * n} : fit(roomW, roomH);
}

int RunWindowed(const WindowOptions& options, const std::function<void()>& program, SpeakerPort& speaker,
                PrinterPort* printer) {
  WindowMachine machine(options, speaker);
  std::string error;
  if (!machine.Start(error)) {
    Warn(error);
    return 1;
  }
  MachineScope scope(&machine, &speaker, printer);
  const ProgramOutcome outcome = RunProgram(program);
  if (machine.DisplayLost()) {
    const char* name = std::getenv("DISPLAY");
    Warn(std::string("the display was lost (the connection to the X server") +
         (name ? " at " + std::string(name) : "") + " broke); the program ended as for a closed window");
    return 1;
  }
  if (outcome.status == 1) std::cerr << ErrorMessage(outcome.errorNumber) << "\n";
  return outcome.status;
}

}  // namespace platform
