// The page's game is recorded as it goes. When the tab goes away in the middle
// of a game (closed, reloaded, hidden), the recording is kept in the browser's
// storage, and the next visit offers to continue it; the game's own end
// removes it. The recording can be saved as a file, and a recording file
// (this page's or the native program's) opened to watch at its own pace or to
// continue. The page's headless runs record, replay and continue too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/record/continue.h"
#include "platform/record/record.h"

namespace platform {

// The tone player behind a port whose target a run may change: the page
// machine moves this one, and each run puts its recorder or continuation behind it.
class SpeakerSwitch final : public SpeakerPort {
 public:
  explicit SpeakerSwitch(SpeakerPort& target) : target_(&target) {}
  void Set(SpeakerPort& target) { target_ = &target; }
  void AdvanceTime(std::chrono::nanoseconds elapsed) override { target_->AdvanceTime(elapsed); }
  void RenderSamples(float* out, size_t count, int rate) override { target_->RenderSamples(out, count, rate); }
  std::chrono::nanoseconds Quiet() const override { return target_->Quiet(); }
  uint64_t Changes() const override { return target_->Changes(); }
  bool Sounding() const override { return target_->Sounding(); }
  void StartLog() override { target_->StartLog(); }
  std::vector<ToneEntry> TakeLog() override { return target_->TakeLog(); }

 private:
  SpeakerPort* target_;
};

class PageSession {
 public:
  // speaker: the tone player; storageKey: where the kept game lives.
  PageSession(SpeakerPort& speaker, std::string storageKey);
  ~PageSession();
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // Before a run in the canvas: a recording opened is continued or watched; at
  // the first run, a kept game is offered. Says on the page why a recording
  // cannot be used, and starts a new game instead.
  void Prepare(const std::function<void()>& program, bool firstRun);
  // The program of the run, with the speaker the page machine is to move.
  std::function<void()> Program(const std::function<void()>& program);
  SpeakerSwitch& Speaker() { return switch_; }
  // After the run. True when it ended because a recording was opened: the next
  // run starts from it. Else the game's own end forgets the kept game.
  bool Finish();

  // From the page's script.
  void Keep();
  std::string RecordingText() const;
  void Open(std::string text, bool watch);

  static PageSession* Current();

 private:
  bool Use(const std::string& text, const std::function<void()>& program, bool watch, std::string& why);

  SpeakerPort& speaker_;
  SpeakerSwitch switch_;
  SilentSpeaker silent_;
  std::string storageKey_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Continuer> continuer_;
  std::unique_ptr<Replayer> replayer_;
  std::optional<std::pair<std::string, bool>> opened_;  // a recording opened, and whether to watch it
  bool stopping_ = false;                               // the run ends at its next call, for the recording opened
  bool running_ = false;
  bool ownEnd_ = false;
  bool keptByThisRun_ = false;  // the kept game is this run's: its own end removes it
};

// The page's headless runs: record (the recording into #recording), replay=TEXT
// and continue=TEXT (the recording played, then the keys). False with the
// reason when the recording cannot be used; clock becomes the time it stops at.
class HeadlessSession {
 public:
  explicit HeadlessSession(SpeakerPort& speaker);
  ~HeadlessSession();
  bool Prepare(const std::function<void()>& program, double& clock, std::string& error);
  std::function<void()> Program(const std::function<void()>& program);
  SpeakerPort& Speaker();
  // Fills #recording; false with the reason when a replay went out of step.
  bool Finish(std::string& error);

 private:
  SpeakerPort& speaker_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Continuer> continuer_;
  std::unique_ptr<Replayer> replayer_;
};

}  // namespace platform
