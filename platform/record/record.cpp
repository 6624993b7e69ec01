// The recorder: a host, a speaker port and a printer port around those of the
// frontend, each noting what it handed the program. Equal calls in a row (the
// same reading, the same speaker time) make one line with their number.
#include "platform/record/record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/error.h"

namespace platform {

namespace {

// The loop variable is unsigned so that a byte of 0x80 or more gives an index from 0 to 15. A key
// holding a zero byte or a line end still fits on one line: byte 0x1b becomes "1b".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

RecordEvent Event(char kind, int64_t count = 1, int64_t value = 0, std::string key = {}) {
  RecordEvent e;
  e.kind = kind;
  e.count = count;
  e.value = value;
  e.key = std::move(key);
  return e;
}

// The shortest text that reads back as the same double.
std::string Exact(double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Rounds to whole hundredths before splitting, so a carry reaches the higher fields: 59.999 gives
// 6000 hundredths and "00:01:00.00", not 60 seconds. Hours wrap at 24.
std::string ClockText(double seconds) {
  const long hundredths = std::lround(seconds * 100);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%02ld", hundredths / 360000 % 24, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return buf;
}

}  // namespace

struct Recorder::Parts {
  // The speaker in the frontend's hands: time given on the game thread, samples
  // taken on the sound device's.
  class Speaker final : public SpeakerPort {
   public:
    Speaker(SpeakerPort& inner, std::chrono::nanoseconds quantum) : inner_(inner), quantum_(quantum) {}
    void AdvanceTime(std::chrono::nanoseconds elapsed) override {
      std::chrono::nanoseconds give = elapsed;
      if (quantum_.count() > 0) {
        carry_ += elapsed;
        give = carry_ / quantum_ * quantum_;
        carry_ -= give;
      }
      if (give.count() <= 0) return;
      given_ += give.count();
      inner_.AdvanceTime(give);
    }
    void RenderSamples(float* out, size_t count, int sampleRate) override {
      inner_.RenderSamples(out, count, sampleRate);
      rate_.store(sampleRate, std::memory_order_relaxed);
      samples_.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
    }
    // What the frontend asks before a rest passes through: a recorded window
    // rests as one that is not recorded. Time held back below a quantum counts
    // against the quiet time, so a rest never runs past an entry's end.
    std::chrono::nanoseconds Quiet() const override { return std::max(inner_.Quiet() - carry_, decltype(carry_){}); }
    uint64_t Changes() const override { return inner_.Changes(); }
    bool Sounding() const override { return inner_.Sounding(); }
    void StartLog() override { inner_.StartLog(); }
    std::vector<ToneEntry> TakeLog() override { return inner_.TakeLog(); }

    // Reading also resets, so each noted call gets just the time given since the one before.
    int64_t TakeGiven() { return std::exchange(given_, 0); }
    int64_t TakeSamples(int& rate) {
      const int64_t n = samples_.exchange(0, std::memory_order_relaxed);
      rate = rate_.load(std::memory_order_relaxed);
      return n;
    }

   private:
    SpeakerPort& inner_;
    std::chrono::nanoseconds quantum_;
    std::chrono::nanoseconds carry_{0};
    int64_t given_ = 0;
    std::atomic<int64_t> samples_{0};
    std::atomic<int> rate_{0};
  };

  class RecordingHost final : public Host {
   public:
    RecordingHost(Host* inner, Parts& parts) : inner_(inner), parts_(parts) {}
    std::string NextKey() override {
      std::string key = inner_ ? inner_->NextKey() : std::string();
      // An empty answer is noted as a poll, which may be merged with its equals; a real key gets a
      // line of its own.
      parts_.Note(Event(key.empty() ? 'p' : 'k', 1, 0, key));
      return key;
    }
    double TimeOfDay() override {
      const double t = inner_ ? inner_->TimeOfDay() : 0.0;
      parts_.Note(Event('t'), t);
      return t;
    }
    // Leaves no line. Speaker time given meanwhile stays in given_ and counts towards the next
    // noted call.
    void KeepAlive() override {
      if (inner_) inner_->KeepAlive();
    }
    void LetTimePass() override {
      // The inner call comes first, so speaker time given during the wait belongs to this event.
      if (inner_) inner_->LetTimePass();
      parts_.Note(Event('w'));
    }

   private:
    Host* inner_;
    Parts& parts_;
  };

  class RecordingPrinter final : public PrinterPort {
   public:
    RecordingPrinter(PrinterPort& inner, Parts& parts) : inner_(inner), parts_(parts) {}
    void Open() override {
      Answer('o', 0, [&] { inner_.Open(); });
    }
    void Write(std::string_view bytes) override {
      Answer('b', static_cast<int64_t>(bytes.size()), [&] { inner_.Write(bytes); });
    }
    void Close() override {
      Answer('c', 0, [&] { inner_.Close(); });
    }

   private:
    template <typename F>
    void Answer(char kind, int64_t count, F call) {
      // A runtime::Error is noted by its number and thrown on, so the program sees the same
      // failure. Any other exception passes through without a line.
      try {
        call();
      } catch (const runtime::Error& e) {
        parts_.Note(Event(kind, count, e.number()));
        throw;
      }
      parts_.Note(Event(kind, count));
    }
    PrinterPort& inner_;
    Parts& parts_;
  };

  Parts(std::string programVersion, double start, SpeakerPort& inner, std::chrono::nanoseconds quantum)
      : version(std::move(programVersion)), startSeconds(start), speaker(inner, quantum) {}

  // One call's observation, with the speaker's time during it; t holds a reading.
  void Note(RecordEvent event, double t = 0) {
    std::lock_guard lock(mutex);
    int rate = 0;
    // Samples are noted when the next call is, not when they were rendered. The pending run is
    // flushed first to keep the order, which also ends it: an equal call after an "r" line starts
    // a new run.
    if (const int64_t samples = speaker.TakeSamples(rate); samples > 0) {
      Flush();
      lines += "r " + std::to_string(samples) + " " + std::to_string(rate) + "\n";
    }
    event.speakerNanos = speaker.TakeGiven();
    const std::string reading = event.kind == 't' ? Exact(t) : std::string();
    // Only readings, polls and waits merge, and only when the speaker time before each is equal
    // too. Three readings of 43200.5, each with 10 ms given, become "t 3 43200.5 @10000000"; the
    // time is per call, not the sum.
    const bool repeats = (event.kind == 't' || event.kind == 'p' || event.kind == 'w') && running &&
                         run.kind == event.kind && run.speakerNanos == event.speakerNanos && runReading == reading;
    if (repeats) {
      ++run.count;
      return;
    }
    Flush();
    run = std::move(event);
    runReading = reading;
    running = true;
  }

  std::string Line(const RecordEvent& e, const std::string& reading) const {
    std::string line;
    switch (e.kind) {
      case 't': line = "t " + std::to_string(e.count) + " " + reading; break;
      case 'p': line = "p " + std::to_string(e.count); break;
      case 'w': line = "w " + std::to_string(e.count); break;
      case 'k': line = "k " + Hex(e.key); break;
      default: {
        // For printer events, value is the error number and 0 means success: a write of 5 bytes
        // gives "pw 5 ok", or "pw 5 24" after a time-out.
        const std::string answer = e.value == 0 ? "ok" : std::to_string(e.value);
        if (e.kind == 'o') return "po " + answer + "\n";
        if (e.kind == 'b') return "pw " + std::to_string(e.count) + " " + answer + "\n";
        return "pc " + answer + "\n";
      }
    }
    if (e.speakerNanos != 0) line += " @" + std::to_string(e.speakerNanos);
    return line + "\n";
  }

  // The caller must hold the mutex. Clearing running keeps the same run from being written twice.
  void Flush() {
    if (running) lines += Line(run, runReading);
    running = false;
  }

  std::string version;
  double startSeconds;
  bool printer = true;
  Speaker speaker;
  mutable std::mutex mutex;
  std::string lines;
  // The newest event, kept out of lines while equal calls may still raise its count; valid only
  // while running is true.
  RecordEvent run;
  std::string runReading;
  bool running = false;
};

Recorder::Recorder(std::string programVersion, double startSeconds, SpeakerPort& speaker,
                   std::chrono::nanoseconds quantum)
    : parts_(std::make_unique<Parts>(std::move(programVersion), startSeconds, speaker, quantum)) {}

// Defined here because the unique_ptr can delete Parts only where that type is complete.
Recorder::~Recorder() = default;

SpeakerPort& Recorder::Speaker() { return parts_->speaker; }

// The host and printer are looked up when the returned function runs, so they must be installed by
// then, and the Recorder must outlive that function. The speaker in use is passed on as it is: its
// time is recorded only if the frontend installed the one from Speaker().
std::function<void()> Recorder::Around(std::function<void()> program) {
  return [this, program = std::move(program)] {
    Host* const host = CurrentHost();
    PrinterPort* const port = Printer();
    Parts::RecordingHost recordingHost(host, *parts_);
    std::optional<Parts::RecordingPrinter> recordingPrinter;
    parts_->printer = port != nullptr;
    if (port) recordingPrinter.emplace(*port, *parts_);
    // Declared last, so it is destroyed before the two wrappers it points to, also when the
    // program ends by an exception. Without a printer it gets null, and the program still finds
    // none.
    MachineScope scope(&recordingHost, platform::Speaker(), recordingPrinter ? &*recordingPrinter : nullptr);
    program();
  };
}

// Can be called in the middle of a recording: the pending run is formatted but not flushed, so it
// can go on growing. Speaker time and samples since the last noted call are not included.
std::string Recorder::Text() const {
  std::lock_guard lock(parts_->mutex);
  std::string text = "kavelin-record " + std::to_string(kRecordFormat) + " kavelin " + parts_->version + "\n";
  text += "start " + ClockText(parts_->startSeconds) + (parts_->printer ? " printer\n" : " no-printer\n");
  text += parts_->lines;
  if (parts_->running) text += parts_->Line(parts_->run, parts_->runReading);
  return text + "end\n";
}

void SilentSpeaker::RenderSamples(float* out, size_t count, int) { std::fill(out, out + count, 0.0f); }

}  // namespace platform
