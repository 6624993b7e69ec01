// The page's recordings: the recorder of every run, the browser's storage for
// the kept game, and the calls of the page's script that keep, save and open.
#include "platform/web/page_session.h"

#include <emscripten.h>

#include <cstdlib>

#include "platform/keeping.h"
#include "platform/pc/wall_clock.h"
#include "platform/run_program.h"
#include "platform/web/page.h"
#include "platform/web/page_machine.h"
#include "runtime/error.h"

namespace {

// clang-format off
// The value is returned in memory from malloc, which the caller frees; 0 when
// absent or when the page may not use its storage.
EM_JS(char*, kv_storage_get, (const char* key), {
  var value = null;
  try { value = window.localStorage.getItem(UTF8ToString(key)); } catch (e) {}
  if (value === null) return 0;
  var size = lengthBytesUTF8(value) + 1;
  var at = _malloc(size);
  stringToUTF8(value, at, size);
  return at;
});

// Gives 1 only once the text is stored. setItem throws when the quota is full or storage is
// denied, and that becomes 0, so a caller can tell whether the text was kept.
EM_JS(int, kv_storage_set, (const char* key, const char* text, int size), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text, size));
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, kv_storage_remove, (const char* key), {
  try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});

// Offers to continue the kept game or start a new one: 1 continue, 0 new.
EM_ASYNC_JS(int, kv_offer_kept, (), {
  return await window['Kavelin']['offerKept']();
});

// The recording the page's script was given to open, from malloc; 0 when none.
EM_JS(char*, kv_take_opened, (), {
  var page = window['Kavelin'];
  var value = page['opened'];
  page['opened'] = null;
  if (value === null || value === undefined) return 0;
  var size = lengthBytesUTF8(value) + 1;
  var at = _malloc(size);
  stringToUTF8(value, at, size);
  return at;
});

EM_JS(void, kv_say, (const char* text), { window['Kavelin']['say'](UTF8ToString(text)); });
// clang-format on

std::optional<std::string> Taken(char* value) {
  // Takes over the malloc buffer and frees it after copying. Null becomes nullopt, while a stored
  // empty text stays a present, empty value.
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

constexpr std::chrono::milliseconds kPageQuantum{1};  // as the window records its speaker's time

// The session the script's calls reach: the one constructed last, or null.
platform::PageSession* current = nullptr;

}  // namespace

namespace platform {

namespace {

// Ends the run at the program's next call when a recording was opened, so the
// next run can start from it.
class StopHost final : public Host {
 public:
  // stopping is held by reference, so a flag that Open sets in the middle of a run is seen at the
  // program's next call. The check is made on entry only; a call already inside inner_ has to
  // return first.
  StopHost(Host* inner, const bool& stopping) : inner_(inner), stopping_(stopping) {}
  std::string NextKey() override {
    Check();
    return inner_->NextKey();
  }
  double TimeOfDay() override {
    Check();
    return inner_->TimeOfDay();
  }
  void KeepAlive() override {
    Check();
    inner_->KeepAlive();
  }
  void LetTimePass() override {
    Check();
    inner_->LetTimePass();
  }

 private:
  void Check() const {
    // The reason is not kExit, so the run does not count as the game's own end and ownEnd_ stays
    // false.
    if (stopping_) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
  }
  Host* inner_;
  const bool& stopping_;
};

// The recording tried once at full speed with no live machine: why it cannot
// be continued, or "".
std::string Trial(const Recording& recording, SpeakerPort& speaker, const std::function<void()>& program,
                  double* continuedAt) {
  // Runs the program through the recording with a null host. An empty result means it stayed in
  // step; continuedAt, when given, receives the time the recording stopped at.
  Continuer trial(recording, speaker, Continuer::LiveClock::kSet);
  MachineScope none(nullptr, &speaker, nullptr);
  RunProgram(trial.Around(program));
  if (continuedAt) *continuedAt = trial.ContinuedAt();
  return trial.OutOfStep();
}

}  // namespace

PageSession::PageSession(SpeakerPort& speaker, std::string storageKey)
    : speaker_(speaker), switch_(speaker), storageKey_(std::move(storageKey)) {
  current = this;
}

PageSession::~PageSession() {
  // A session constructed later may have taken the place, and its registration must survive this
  // one's end.
  if (current == this) current = nullptr;
}

PageSession* PageSession::Current() { return current; }

// A recording to continue is tried before any member is set, so after a failure Prepare can still
// set up a new game. A watched one gets no recorder, which makes Keep do nothing and RecordingText
// return an empty text.
bool PageSession::Use(const std::string& text, const std::function<void()>& program, bool watch, std::string& why) {
  Recording recording;
  if (!ParseRecording(text, KAVELIN_VERSION, recording, why)) return false;
  if (watch) {
    replayer_ = std::make_unique<Replayer>(std::move(recording), speaker_, true);
    // The replayer holds speaker_ itself, so the machine is given the silent speaker to move
    // instead.
    switch_.Set(silent_);
    return true;
  }
  why = Trial(recording, speaker_, program, nullptr);
  if (!why.empty()) return false;
  // Must come before the next line, which moves the recording away. The machine's sound then
  // passes from switch_ to the continuer, the recorder and last speaker_, and the new recording
  // starts at the old one's start time.
  recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, recording.startSeconds, speaker_, kPageQuantum);
  continuer_ = std::make_unique<Continuer>(std::move(recording), recorder_->Speaker(), Continuer::LiveClock::kOffset);
  switch_.Set(continuer_->FrontendSpeaker());
  return true;
}

void PageSession::Prepare(const std::function<void()>& program, bool firstRun) {
  recorder_.reset();
  continuer_.reset();
  replayer_.reset();
  stopping_ = ownEnd_ = keptByThisRun_ = false;
  // The switch may still point into the recorder or continuer just destroyed, so it goes back to
  // the player before anything can use it.
  switch_.Set(speaker_);
  std::string why;
  if (opened_) {
    // Taken out before it is tried, so a recording that fails is not tried again at the next run.
    const auto [text, watch] = std::move(*opened_);
    opened_.reset();
    if (Use(text, program, watch, why)) return;
    kv_say(("The recording cannot be used (" + why + "); a new game starts.").c_str());
  } else if (firstRun) {
    // The player is asked only when something is stored. Declining leaves the kept game in storage
    // until Keep writes over it.
    if (const std::optional<std::string> kept = Taken(kv_storage_get(storageKey_.c_str())); kept && kv_offer_kept()) {
      if (Use(*kept, program, false, why)) {
        // Storage already holds this game, so its own end must remove it even if Keep never runs.
        keptByThisRun_ = true;
        return;
      }
      // Set aside, never lost.
      const std::string aside = storageKey_ + ".bad";
      kv_storage_set(aside.c_str(), kept->data(), static_cast<int>(kept->size()));
      kv_storage_remove(storageKey_.c_str());
      kv_say(
          ("The kept game cannot be continued (" + why + "); it is set aside as " + aside + " and a new game starts.")
              .c_str());
    }
  }
  recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, WallTimeOfDay(), speaker_, kPageQuantum);
  switch_.Set(recorder_->Speaker());
}

std::function<void()> PageSession::Program(const std::function<void()>& program) {
  // The recorder, continuer and replayer are looked up when the returned function runs, so Prepare
  // must have been called by then.
  return [this, program] {
    ClearWorthKeeping();
    std::function<void()> run = NotingTheEnd(program, [this](runtime::ProgramEnd::Reason reason) {
      ownEnd_ = reason == runtime::ProgramEnd::Reason::kExit;
    });
    if (recorder_) run = recorder_->Around(run);
    if (continuer_) run = continuer_->Around(run);
    if (replayer_) run = replayer_->Around(run);
    StopHost stop(CurrentHost(), stopping_);
    MachineScope scope(&stop, platform::Speaker(), Printer());
    running_ = true;
    // Clears running_ also when the run ends by an exception; otherwise a later Open would set
    // stopping_ instead of waking the resting machine.
    struct Stopped {
      bool& running;
      ~Stopped() { running = false; }
    } stopped{running_};
    run();
  };
}

bool PageSession::Finish() {
  // Comes first, so that a run stopped for an opened recording leaves the kept game in storage.
  if (stopping_) return true;
  if (ownEnd_ && keptByThisRun_) kv_storage_remove(storageKey_.c_str());
  return false;
}

void PageSession::Keep() {
  // A continued game is not stored until the continuer has handed over; up to then the kept text
  // stays as it was.
  if (!running_ || !recorder_ || !WorthKeeping() || (continuer_ && !continuer_->HandedOver())) return;
  const std::string text = recorder_->Text();
  if (kv_storage_set(storageKey_.c_str(), text.data(), static_cast<int>(text.size()))) keptByThisRun_ = true;
}

std::string PageSession::RecordingText() const { return recorder_ ? recorder_->Text() : std::string(); }

void PageSession::Open(std::string text, bool watch) {
  // A second recording opened before the next Prepare replaces the first.
  opened_.emplace(std::move(text), watch);
  if (running_) {
    stopping_ = true;
    page::Wake();
  } else if (PageMachine* machine = ThePageMachine()) {
    machine->PlayAgain();
  }
}

// ---- Headless

HeadlessSession::HeadlessSession(SpeakerPort& speaker) : speaker_(speaker) {}

HeadlessSession::~HeadlessSession() = default;

bool HeadlessSession::Prepare(const std::function<void()>& program, double& clock, std::string& error) {
  // With store=a the key is kavelin.kept.a; without the parameter it is kavelin.kept.
  const std::string store = "kavelin.kept" + (page::Parameter("store") ? "." + *page::Parameter("store") : "");
  std::optional<std::string> text = page::Parameter("replay");
  const bool replay = text.has_value();
  if (!replay) text = page::Parameter("continue");
  // An empty replay or continue parameter means the stored game; if nothing is stored, a new run
  // starts.
  if (text && text->empty()) text = Taken(kv_storage_get(store.c_str()));
  double start = clock;
  if (text) {
    Recording recording;
    if (!ParseRecording(*text, KAVELIN_VERSION, recording, error)) return false;
    start = recording.startSeconds;
    if (replay) {
      replayer_ = std::make_unique<Replayer>(std::move(recording), speaker_);
      clock = start;
    } else {
      // The trial moves clock to where the recording stops, while start keeps the recording's
      // beginning for the recorder.
      error = Trial(recording, speaker_, program, &clock);
      if (!error.empty()) return false;
      if (page::Parameter("record") || page::Parameter("keep")) {
        recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, start, speaker_);
      }
      continuer_ = std::make_unique<Continuer>(std::move(recording), recorder_ ? recorder_->Speaker() : speaker_,
                                               Continuer::LiveClock::kSet);
      return true;
    }
  }
  // Reached by new runs and replays, so a replay can be recorded again from its own start time.
  if (page::Parameter("record") || page::Parameter("keep")) {
    recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, start, speaker_);
  }
  return true;
}

std::function<void()> HeadlessSession::Program(const std::function<void()>& program) {
  // The wrappers are applied here and not when the run starts, so Prepare must come before this
  // call.
  std::function<void()> run = [program] {
    ClearWorthKeeping();
    program();
  };
  if (recorder_) run = recorder_->Around(run);
  if (continuer_) run = continuer_->Around(run);
  if (replayer_) run = replayer_->Around(run);
  return run;
}

SpeakerPort& HeadlessSession::Speaker() {
  // The continuer comes first because it already passes its sound on to the recorder, if there is
  // one.
  if (continuer_) return continuer_->FrontendSpeaker();
  if (recorder_) return recorder_->Speaker();
  return speaker_;
}

bool HeadlessSession::Finish(std::string& error) {
  if (recorder_) {
    const std::string text = recorder_->Text();
    page::SetText("recording", text);
    // As a tab closed where the keys end: kept when a game is under way.
    if (page::Parameter("keep") && WorthKeeping()) {
      const std::string store = "kavelin.kept" + (page::Parameter("store") ? "." + *page::Parameter("store") : "");
      kv_storage_set(store.c_str(), text.data(), static_cast<int>(text.size()));
    }
  }
  error = continuer_ ? continuer_->OutOfStep() : replayer_ ? replayer_->OutOfStep() : std::string();
  return error.empty();
}

}  // namespace platform

// Calls from the page's script.
extern "C" {

EMSCRIPTEN_KEEPALIVE void kavelin_keep() {
  if (platform::PageSession* s = platform::PageSession::Current()) s->Keep();
}

EMSCRIPTEN_KEEPALIVE const char* kavelin_recording() {
  // Static, so the pointer stays valid after the return; the next call overwrites the text.
  static std::string text;
  platform::PageSession* s = platform::PageSession::Current();
  text = s ? s->RecordingText() : std::string();
  return text.c_str();
}

// The page's script holds the file's text in Kavelin.opened.
EMSCRIPTEN_KEEPALIVE void kavelin_open_recording(int watch) {
  platform::PageSession* s = platform::PageSession::Current();
  // Taken even when there is no session, so the page's copy is cleared and the buffer freed either
  // way.
  const std::optional<std::string> text = Taken(kv_take_opened());
  if (s && text) s->Open(*text, watch != 0);
}

}  // extern "C"
