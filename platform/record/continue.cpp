// The continuation: a replay under a host and a printer port of its own, which
// pass each call to the replay until it has nothing more, and from then on to
// the machine in force.
#include "platform/record/continue.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/stop_signals.h"
#include "runtime/error.h"

namespace platform {

namespace {

constexpr int64_t kHundredthsPerDay = 8'640'000;
constexpr int64_t kNanosPerDay = 86'400'000'000'000;

// The machine under the replay while it runs at full speed: no window to serve,
// only the ending signals to heed.
class SignalHost final : public Host {
 public:
  std::string NextKey() override { return {}; }
  double TimeOfDay() override { return 0; }
  void KeepAlive() override { EndIfStopSignalled(); }
};

// Where the replayed printer's bytes go: they were printed when the game was played.
class SinkPrinter final : public PrinterPort {
 public:
  void Open() override {}
  void Write(std::string_view) override {}
};

}  // namespace

struct Continuer::Parts {
  // The replay's speaker: counts the time the recording gives it.
  class Tally final : public SpeakerPort {
   public:
    explicit Tally(SpeakerPort& inner) : inner_(inner) {}
    void AdvanceTime(std::chrono::nanoseconds elapsed) override {
      nanos += elapsed.count();
      inner_.AdvanceTime(elapsed);
    }
    void RenderSamples(float* out, size_t count, int sampleRate) override {
      if (sampleRate > 0) sampleSeconds += static_cast<double>(count) / sampleRate;
      inner_.RenderSamples(out, count, sampleRate);
    }
    std::chrono::nanoseconds Quiet() const override { return inner_.Quiet(); }
    uint64_t Changes() const override { return inner_.Changes(); }
    bool Sounding() const override { return inner_.Sounding(); }
    void StartLog() override { inner_.StartLog(); }
    std::vector<ToneEntry> TakeLog() override { return inner_.TakeLog(); }

    int64_t nanos = 0;
    double sampleSeconds = 0;

   private:
    SpeakerPort& inner_;
  };

  // The frontend's speaker: shut until the handover, so that neither its clock
  // nor its sound device moves the queue the replay is moving.
  class Gate final : public SpeakerPort {
   public:
    explicit Gate(SpeakerPort& inner) : inner_(inner) {}
    void AdvanceTime(std::chrono::nanoseconds elapsed) override {
      if (open.load(std::memory_order_acquire)) inner_.AdvanceTime(elapsed);
    }
    void RenderSamples(float* out, size_t count, int sampleRate) override {
      if (open.load(std::memory_order_acquire)) {
        inner_.RenderSamples(out, count, sampleRate);
      } else {
        std::fill(out, out + count, 0.0f);
      }
    }
    std::chrono::nanoseconds Quiet() const override { return inner_.Quiet(); }
    uint64_t Changes() const override { return inner_.Changes(); }
    bool Sounding() const override { return inner_.Sounding(); }
    void StartLog() override { inner_.StartLog(); }
    std::vector<ToneEntry> TakeLog() override { return inner_.TakeLog(); }

    std::atomic<bool> open{false};

   private:
    SpeakerPort& inner_;
  };

  class ContinueHost final : public Host {
   public:
    ContinueHost(Host* replay, Host* live, Parts& parts) : replay_(replay), live_(live), parts_(parts) {}
    std::string NextKey() override {
      if (!parts_.live) {
        try {
          return replay_->NextKey();
        } catch (const runtime::ProgramEnd& e) {
          parts_.HandOver(e, live_);
        }
      }
      return Live().NextKey();
    }
    double TimeOfDay() override {
      if (!parts_.live) {
        try {
          const double reading = replay_->TimeOfDay();
          parts_.lastReading = reading;
          return reading;
        } catch (const runtime::ProgramEnd& e) {
          parts_.HandOver(e, live_);
        }
      }
      return parts_.Map(Live().TimeOfDay());
    }
    void KeepAlive() override {
      if (!parts_.live) {
        replay_->KeepAlive();
      } else if (live_) {
        live_->KeepAlive();
      }
    }
    void LetTimePass() override {
      if (!parts_.live) {
        try {
          replay_->LetTimePass();
          return;
        } catch (const runtime::ProgramEnd& e) {
          parts_.HandOver(e, live_);
        }
      }
      Live().LetTimePass();
    }
    // Until the handover each read in turn, so that it can come between two;
    // after it, the live machine's own wait on its offset readings.
    double ReadClockUntil(const std::function<bool(double)>& done) override {
      if (!parts_.live) return Host::ReadClockUntil(done);
      if (parts_.offset == 0) return Live().ReadClockUntil(done);
      return parts_.Map(Live().ReadClockUntil([&](double reading) { return done(parts_.Map(reading)); }));
    }

   private:
    // With no live machine the run ends where the recording does.
    Host& Live() {
      if (!live_) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
      return *live_;
    }
    Host* replay_;
    Host* live_;
    Parts& parts_;
  };

  class ContinuePrinter final : public PrinterPort {
   public:
    ContinuePrinter(PrinterPort* replay, PrinterPort* live, Host* liveHost, Parts& parts)
        : replay_(replay), live_(live), liveHost_(liveHost), parts_(parts) {}
    void Open() override {
      if (!parts_.live) {
        try {
          replay_->Open();
          opened_ = true;
          return;
        } catch (const runtime::ProgramEnd& e) {
          parts_.HandOver(e, liveHost_);
        }
      }
      Live().Open();
      liveOpened_ = true;
    }
    void Write(std::string_view bytes) override {
      if (!parts_.live) {
        try {
          replay_->Write(bytes);
          return;
        } catch (const runtime::ProgramEnd& e) {
          parts_.HandOver(e, liveHost_);
        }
      }
      PrinterPort& port = Live();
      // The program opened its printer in the recorded part: the live one is
      // opened at its first use, a failure being that use's.
      if (opened_ && !liveOpened_) {
        port.Open();
        liveOpened_ = true;
      }
      port.Write(bytes);
    }

   private:
    PrinterPort& Live() {
      if (!live_) runtime::Raise(runtime::kDeviceUnavailable);
      return *live_;
    }
    PrinterPort* replay_;
    PrinterPort* live_;
    Host* liveHost_;
    Parts& parts_;
    bool opened_ = false;
    bool liveOpened_ = false;
  };

  Parts(Recording r, SpeakerPort& speaker, LiveClock c)
      : startSeconds(r.startSeconds), clock(c), tally(speaker), gate(speaker), replayer(std::move(r), tally) {}

  // Called with what ended a replayed call: the recording's end hands over;
  // anything else (out of step, a signal, the program's own end) goes on.
  void HandOver(const runtime::ProgramEnd& e, Host* liveHost) {
    if (e.reason != runtime::ProgramEnd::Reason::kKeysExhausted || !replayer.OutOfStep().empty()) throw;
    live = true;
    if (clock == LiveClock::kOffset && liveHost) {
      // Read with the gate still shut: the time the replay took is not the game's.
      const int64_t first = std::llround(liveHost->TimeOfDay() * 100);
      const auto at = static_cast<int64_t>(std::floor(ContinuedAt() * 100 + 1e-6));
      offset = ((at - first) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
    }
    gate.open.store(true, std::memory_order_release);
  }

  double Map(double reading) const {
    if (offset == 0) return reading;
    const int64_t hundredths = (std::llround(reading * 100) + offset) % kHundredthsPerDay;
    return static_cast<double>(hundredths) / 100.0;
  }

  double ContinuedAt() const {
    int64_t total = std::llround(startSeconds * 1e9) + tally.nanos + std::llround(tally.sampleSeconds * 1e9);
    total %= kNanosPerDay;
    const double bySpeaker = static_cast<double>(total) / 1e9;
    if (!lastReading) return bySpeaker;
    double ahead = bySpeaker - *lastReading;
    if (ahead < 0) ahead += 86400;
    // The speaker's time runs on through waits that read no clock; a window's
    // may lag its clock a little, and then the reading is nearer.
    return ahead < 43200 ? bySpeaker : *lastReading;
  }

  double startSeconds;
  LiveClock clock;
  Tally tally;
  Gate gate;
  Replayer replayer;
  bool live = false;
  int64_t offset = 0;  // hundredths added to each live reading
  std::optional<double> lastReading;
};

Continuer::Continuer(Recording recording, SpeakerPort& speaker, LiveClock clock)
    : parts_(std::make_unique<Parts>(std::move(recording), speaker, clock)) {}

Continuer::~Continuer() = default;

SpeakerPort& Continuer::FrontendSpeaker() { return parts_->gate; }

std::function<void()> Continuer::Around(std::function<void()> program) {
  return [this, program = std::move(program)] {
    Host* const liveHost = CurrentHost();
    PrinterPort* const livePrinter = Printer();
    SignalHost signalHost;
    SinkPrinter sink;
    MachineScope under(&signalHost, Speaker(), &sink);
    parts_->replayer.Around([&] {
      Parts::ContinueHost host(CurrentHost(), liveHost, *parts_);
      std::optional<Parts::ContinuePrinter> printer;
      if (PrinterPort* replayed = Printer()) printer.emplace(replayed, livePrinter, liveHost, *parts_);
      MachineScope scope(&host, Speaker(), printer ? &*printer : nullptr);
      program();
    })();
  };
}

bool Continuer::HandedOver() const { return parts_->live; }

const std::string& Continuer::OutOfStep() const { return parts_->replayer.OutOfStep(); }

double Continuer::ContinuedAt() const { return parts_->ContinuedAt(); }

}  // namespace platform
