// The machine in a browser tab: the canvas shows the visible page, the window's
// key events fill the key buffer, the clock is the wall clock, and the speaker
// is played by WebAudio once the player has pressed a key or tapped; the
// audio rests in a stretch of silence and while the tab is hidden.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc/key_buffer.h"
#include "platform/web/keyboard.h"

namespace platform {

class PageMachine final : public Host {
 public:
  // speaker: the port the machine moves (by the audio's samples or the clock);
  // player: the tone player behind it, asked whether anything is queued, so
  // that the audio may rest in silence (never where the player cannot say).
  PageMachine(SpeakerPort& speaker, SpeakerPort& player);
  PageMachine(const PageMachine&) = delete;
  PageMachine& operator=(const PageMachine&) = delete;

  // Listens to the keyboard; the page's keypad and buttons call the functions below.
  void Start();

  std::string NextKey() override;
  double TimeOfDay() override;
  void KeepAlive() override;
  void LetTimePass() override;

  // The end of a run: shows the final screen without the cursor and rests until
  // the page asks to play again, then empties the key buffer.
  void AwaitPlayAgain();

  // From the page.
  void TakeKeyEvent(const PageKey& key, bool& handled);
  void TakeKey(std::string keystroke);
  void PlayAgain();
  // count samples for the audio output; silence between runs and while the
  // audio is taken to rest.
  const float* RenderAudio(int count, int sampleRate);
  // The audio plays, or rests (suspended, or not yet started).
  void AudioState(bool running);
  // The tab is hidden: nothing is drawn, and the audio rests.
  void Visibility(bool hidden);

 private:
  void CatchUp();
  void WaitForEvent();
  bool AudioDrives(double now) const;
  void RestAudioInSilence(double now);
  bool CursorOn(double now) const;
  bool NeedsPresent(double now) const;
  void Present(double now, bool cursorAllowed);

  SpeakerPort& speaker_;
  SpeakerPort& player_;
  KeyBuffer keys_;
  bool running_ = false;
  bool playAgain_ = false;

  // The page as rendered with the cursor off and on, for the video memory's
  // count of changes in rendered_ (a blink then costs no rendering).
  std::vector<uint32_t> frames_[2];
  uint64_t rendered_[2] = {~uint64_t{0}, ~uint64_t{0}};
  std::vector<uint32_t> shown_;
  std::vector<uint8_t> rgba_;
  uint64_t presentedChanges_ = 0;
  bool presentedCursor_ = false;
  bool presentedOnce_ = false;
  double lastPresent_ = -1e9;
  double lastAdvance_ = 0;
  double lastYield_ = 0;
  double blinkStart_ = 0;
  double lastReading_ = -1;

  std::vector<float> audio_;
  bool audioStarted_ = false;  // the player's gesture has let the audio start
  bool audioRunning_ = false;
  bool hidden_ = false;
  double lastAudio_ = -1e9;  // when the audio last asked for samples (or was resumed)
  double lastSound_ = -1e9;  // when the audio last rendered something audible
};

// Draws the whole visible page to the canvas, without the cursor.
void ShowVisiblePage();

// The machine the page's calls reach.
PageMachine* ThePageMachine();
void SetPageMachine(PageMachine* machine);

}  // namespace platform
