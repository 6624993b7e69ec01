// The machine in a tab. The program runs on the page's only thread; each of
// its keyboard polls and clock reads passes through here, and those that find
// nothing to do rest in the browser (Asyncify unwinds the program's stack and
// the browser's event loop runs), so a tab waiting for a key wakes only for the
// cursor's blink and a few times a second besides. The picture goes to the
// canvas only when the page changed, at most once a frame, and only the part
// that changed.
#include "platform/web/page_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/machine.h"
#include "platform/pc/display.h"
#include "platform/pc/wall_clock.h"
#include "platform/web/page.h"

namespace platform {

namespace {

constexpr double kFrameMs = 1000.0 / 60;
// A key ends a rest at once; the longest rest only bounds how long time owed
// to a speaker that no audio plays waits to be counted (the count comes before
// the program sees anything).
constexpr double kLongestKeyWaitMs = 500;
constexpr double kBlinkHalfPeriodMs = 267;  // 16 frames at 60 Hz
constexpr double kLongestBusyMs = 50;       // the browser gets a turn at least this often
constexpr double kAudioSilenceMs = 250;     // audio that has not asked for this long has stopped
// Audio that has played only silence this long, with nothing queued, is
// suspended (the browser's audio thread then rests) until the next tone or key.
constexpr double kRestAudioAfterMs = 2000;

PageMachine* current = nullptr;

// Hands the rectangle of the picture to the canvas, through rgba (kept for the next time).
void Show(const std::vector<uint32_t>& pixels, const PixelRect& r, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(kPixelWidth) * kPixelHeight * 4);
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const size_t i = static_cast<size_t>(y) * kPixelWidth + x;
      const uint32_t c = pixels[i];
      rgba[i * 4] = static_cast<uint8_t>(c >> 16);
      rgba[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
      rgba[i * 4 + 2] = static_cast<uint8_t>(c);
      rgba[i * 4 + 3] = 255;
    }
  }
  page::ShowPicture(rgba.data(), r.x, r.y, r.w, r.h);
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
  PageMachine* machine = ThePageMachine();
  if (!machine) return EM_FALSE;
  PageKey key{e->key, e->code, e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0, e->metaKey != 0};
  bool handled = false;
  if (IsFullscreenToggle(key)) {
    if (!e->repeat) page::ToggleFullscreen();
    return EM_TRUE;
  }
  machine->TakeKeyEvent(key, handled);
  return handled ? EM_TRUE : EM_FALSE;
}

}  // namespace

PageMachine* ThePageMachine() { return current; }
void SetPageMachine(PageMachine* machine) { current = machine; }

PageMachine::PageMachine(SpeakerPort& speaker, SpeakerPort& player) : speaker_(speaker), player_(player) {}

void PageMachine::Start() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyDown);
  page::StartAudioOnGesture();
  const double now = page::NowMs();
  lastAdvance_ = lastYield_ = blinkStart_ = now;
  running_ = true;
}

std::string PageMachine::NextKey() {
  CatchUp();
  std::string key = keys_.Pop();
  if (key.empty()) WaitForEvent();
  return key;
}

double PageMachine::TimeOfDay() {
  CatchUp();
  const double now = WallTimeOfDay();
  // The same reading again: the program is waiting on the clock.
  if (now == lastReading_) {
    page::Rest(1);
    lastYield_ = page::NowMs();
  }
  lastReading_ = now;
  return now;
}

void PageMachine::KeepAlive() { CatchUp(); }

// A wait on the speaker: as a clock read that finds the same time.
void PageMachine::LetTimePass() {
  CatchUp();
  page::Rest(1);
  lastYield_ = page::NowMs();
}

void PageMachine::AwaitPlayAgain() {
  running_ = false;
  // The speaker is silent until the next run: the audio rests.
  if (audioRunning_) {
    page::SuspendAudio();
    audioRunning_ = false;
  }
  Present(page::NowMs(), false);
  while (!playAgain_) page::Rest(60'000);
  playAgain_ = false;
  keys_.Clear();
  const double now = page::NowMs();
  lastAdvance_ = lastYield_ = blinkStart_ = now;
  lastReading_ = -1;
  running_ = true;
}

void PageMachine::TakeKeyEvent(const PageKey& key, bool& handled) {
  // Between runs the keys are the page's own (Enter on the "play again" button);
  // so are the system's shortcuts with the Meta key.
  if (!running_ || key.meta) return;
  std::string keystroke = TranslateKey(key);
  handled = KeepsFromPage(key) || (!keystroke.empty() && !key.ctrl);
  if (!keystroke.empty()) TakeKey(std::move(keystroke));
}

void PageMachine::TakeKey(std::string keystroke) {
  if (!running_) return;
  keys_.Push(std::move(keystroke));
  page::Wake();
}

void PageMachine::PlayAgain() {
  playAgain_ = true;
  page::Wake();
}

const float* PageMachine::RenderAudio(int count, int sampleRate) {
  audio_.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
  // Between runs the speaker is silent, as a PC whose program has ended; audio
  // that is being suspended takes nothing from the speaker, which the clock drives.
  if (!running_ || !audioRunning_ || count <= 0) return audio_.data();
  lastAudio_ = page::NowMs();
  speaker_.RenderSamples(audio_.data(), audio_.size(), sampleRate);
  if (std::any_of(audio_.begin(), audio_.end(), [](float x) { return std::fabs(x) > 1e-3f; })) {
    lastSound_ = lastAudio_;
  }
  return audio_.data();
}

void PageMachine::AudioState(bool running) {
  if (running == audioRunning_) return;
  audioRunning_ = running;
  // Resumed: the audio drives the speaker from its first call on, and gets a
  // stretch before it may rest again.
  if (running) {
    audioStarted_ = true;
    lastAudio_ = lastSound_ = page::NowMs();
  }
}

void PageMachine::Visibility(bool hidden) {
  hidden_ = hidden;
  if (hidden) return;
  page::Wake();  // the picture is due at once
  // Shown again: a player that cannot say when the next tone comes has the audio at once.
  if (audioStarted_ && !audioRunning_ && player_.Changes() == SpeakerPort::kUncounted && page::ResumeAudio()) {
    audioRunning_ = true;
    lastAudio_ = lastSound_ = page::NowMs();
  }
}

// Suspends audio that has been silent for a stretch with nothing queued, and
// resumes it as soon as something is queued again: a tone is then late by the
// audio's start, and none is lost. A player that cannot say what it holds
// keeps the audio running.
void PageMachine::RestAudioInSilence(double now) {
  if (player_.Changes() == SpeakerPort::kUncounted) return;
  if (audioRunning_) {
    if (now - lastSound_ < kRestAudioAfterMs) return;
    // The samples taken leave the player to work out what is left of its
    // queue; a step of no time does that, and changes nothing it plays.
    player_.AdvanceTime(std::chrono::nanoseconds(0));
    if (player_.Quiet().count() > 0) return;
    page::SuspendAudio();
    audioRunning_ = false;
    return;
  }
  // Resting, the clock moves the player, which then says when an entry is queued.
  if (audioStarted_ && !hidden_ && player_.Quiet().count() > 0 && page::ResumeAudio()) {
    audioRunning_ = true;
    lastAudio_ = lastSound_ = now;
  }
}

// What every poll, clock read and wait for time does first: brings the page up
// to now (time for a speaker that no audio plays, the picture when due), and
// gives the browser a turn when the program is busy.
void PageMachine::CatchUp() {
  const double now = page::NowMs();
  if (!AudioDrives(now) && now > lastAdvance_) {
    speaker_.AdvanceTime(std::chrono::nanoseconds(std::llround((now - lastAdvance_) * 1e6)));
  }
  lastAdvance_ = now;
  RestAudioInSilence(now);
  if (!hidden_ && now - lastPresent_ >= kFrameMs && NeedsPresent(now)) Present(now, true);
  if (now - lastYield_ >= kLongestBusyMs) {
    page::Yield();
    lastYield_ = page::NowMs();
  }
}

// An empty keyboard poll: rest until a key, or until the picture is due (a
// cursor blink, a change held back by the frame limit).
void PageMachine::WaitForEvent() {
  const double now = page::NowMs();
  double until = now + kLongestKeyWaitMs;
  const VideoMemory& v = Video();
  // A hidden tab draws nothing: no picture and no blink is due.
  if (!hidden_ && (!presentedOnce_ || v.changes != presentedChanges_)) until = std::min(until, lastPresent_ + kFrameMs);
  if (!hidden_ && v.mode != 9 && v.cursorVisible) {
    until =
        std::min(until, blinkStart_ + (std::floor((now - blinkStart_) / kBlinkHalfPeriodMs) + 1) * kBlinkHalfPeriodMs);
  }
  const int ms = static_cast<int>(std::clamp(std::ceil(until - now), 1.0, kLongestKeyWaitMs));
  page::Rest(ms);
  lastYield_ = page::NowMs();
}

bool PageMachine::AudioDrives(double now) const { return audioRunning_ && now - lastAudio_ < kAudioSilenceMs; }

bool PageMachine::CursorOn(double now) const {
  return static_cast<long>(std::floor((now - blinkStart_) / kBlinkHalfPeriodMs)) % 2 == 0;
}

bool PageMachine::NeedsPresent(double now) const {
  const VideoMemory& v = Video();
  if (!presentedOnce_ || v.changes != presentedChanges_) return true;
  const bool blinking = v.mode != 9 && v.cursorVisible;
  return blinking && CursorOn(now) != presentedCursor_;
}

void PageMachine::Present(double now, bool cursorAllowed) {
  lastPresent_ = now;
  presentedChanges_ = Video().changes;
  presentedCursor_ = cursorAllowed && CursorOn(now);
  std::vector<uint32_t>& frame = frames_[presentedCursor_ ? 1 : 0];
  uint64_t& rendered = rendered_[presentedCursor_ ? 1 : 0];
  if (rendered != presentedChanges_) {
    RenderVisible(frame, presentedCursor_);
    rendered = presentedChanges_;
  }
  PixelRect changed{0, 0, kPixelWidth, kPixelHeight};
  if (presentedOnce_) {
    changed = ChangedRect(frame, shown_);
    if (changed.w == 0) return;
  }
  presentedOnce_ = true;
  shown_ = frame;
  Show(frame, changed, rgba_);
}

void ShowVisiblePage() {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> rgba;
  RenderVisible(pixels, false);
  Show(pixels, PixelRect{0, 0, kPixelWidth, kPixelHeight}, rgba);
}

}  // namespace platform
