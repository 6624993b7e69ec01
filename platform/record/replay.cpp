// Reading a recording back, and the replay: a host and a printer port that hand
// the program what the recording holds, in order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/pc/clock_text.h"
#include "platform/record/record.h"
#include "platform/report.h"
#include "platform/shown_text.h"
#include "platform/stop_signals.h"
#include "runtime/error.h"

namespace platform {

namespace {

// Splits at spaces only, and runs of spaces give no empty words. The words are views into the text
// of the recording, so they are good only while that text lives; ParseRecording copies what it
// keeps.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Takes the text only if the number fills it: "12x" stops at the x and is refused, as is a number
// too large for 64 bits or one below low. n may have been written even when the answer is false.
bool Whole(std::string_view text, int64_t low, int64_t& n) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && n >= low;
}

// One or two bytes, two digits each: "0048" gives a zero byte and 0x48. The zero byte counts, so
// the key has to be handled by its length.
bool Unhex(std::string_view text, std::string& bytes) {
  if (text.empty() || text.size() > 4 || text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

// "ok" becomes 0 and an error number stays itself, from 1 to 255. A written "0" is refused, so 0
// in an event means success and nothing else.
bool Answer(std::string_view text, int64_t& value) {
  if (text == "ok") {
    value = 0;
    return true;
  }
  return Whole(text, 1, value) && value < 256;
}

// One event line; false when it is not one, with why when it says more than
// "damaged".
bool ParseEvent(const std::vector<std::string_view>& w, RecordEvent& e, std::string& why) {
  if (w.empty()) return false;
  size_t used = w.size();
  if (w.back().size() > 1 && w.back()[0] == '@') {
    if (!Whole(w.back().substr(1), 0, e.speakerNanos)) return false;
    if (e.speakerNanos > kMostNanosPerCall) {
      why = "more than a day of the speaker's time in one call";
      return false;
    }
    --used;
  }
  const std::string_view kind = w[0];
  const bool timed = kind == "t" || kind == "p" || kind == "w" || kind == "k";
  if (!timed && used != w.size()) return false;
  if (kind == "t" && used == 3) {
    double t = 0;
    const auto r = std::from_chars(w[2].data(), w[2].data() + w[2].size(), t);
    if (r.ec != std::errc() || r.ptr != w[2].data() + w[2].size() || !(t >= 0 && t < 86400)) return false;
    e.kind = 't';
    e.clock = t;
    return Whole(w[1], 1, e.count);
  }
  if ((kind == "p" || kind == "w") && used == 2) {
    e.kind = kind[0];
    return Whole(w[1], 1, e.count);
  }
  if (kind == "k" && used == 2) {
    e.kind = 'k';
    return Unhex(w[1], e.key);
  }
  if (kind == "r" && used == 3) {
    e.kind = 'r';
    if (!Whole(w[1], 1, e.count) || !Whole(w[2], 1, e.value) || e.value > 1'000'000) return false;
    if (e.count > e.value * kMostSecondsOfSamplesPerCall) {
      why = "more than a day of samples at " + std::to_string(e.value) + " a second in one call";
      return false;
    }
    return true;
  }
  if ((kind == "po" || kind == "pc") && used == 2) {
    e.kind = kind == "po" ? 'o' : 'c';
    e.count = 0;
    return Answer(w[1], e.value);
  }
  if (kind == "pw" && used == 3) {
    e.kind = 'b';
    return Whole(w[1], 0, e.count) && Answer(w[2], e.value);
  }
  return false;
}

// The line from pos (its end not included), and where the next one starts.
std::string_view LineAt(const std::string& text, size_t pos, size_t& next) {
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  next = end + 1;
  std::string_view line(text.data() + pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string Shown(std::string_view line) { return "'" + ShownText(line) + "'"; }

}  // namespace

bool ParseRecording(std::string text, const std::string& programVersion, Recording& recording, std::string& error) {
  recording = Recording{};
  int number = 0;
  bool ended = false;
  const auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  RecordEvents& events = recording.events;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const std::string_view line = LineAt(text, pos, pos);
    ++number;
    const std::vector<std::string_view> w = Words(line);
    if (number == 1) {
      if (w.empty() || w[0] != "kavelin-record") return fail("not a recording of kavelin (no kavelin-record line)");
      int64_t format = 0;
      if (w.size() != 4 || !Whole(w[1], 0, format) || w[2] != "kavelin") return fail("damaged: " + Shown(line));
      recording.version = std::string(w[3]);
      if (format != kRecordFormat) {
        return fail("a recording in format " + std::to_string(format) + " by kavelin " + ShownText(recording.version) +
                    "; this kavelin " + programVersion + " replays format " + std::to_string(kRecordFormat) + " only");
      }
      if (recording.version != programVersion) {
        return fail("recorded by kavelin " + ShownText(recording.version) + "; this is kavelin " + programVersion +
                    ", which replays only its own recordings");
      }
      continue;
    }
    if (number == 2) {
      if (w.size() != 3 || w[0] != "start" || !ParseClock(std::string(w[1]), recording.startSeconds) ||
          (w[2] != "printer" && w[2] != "no-printer")) {
        return fail("damaged: " + Shown(line) + " (want start HH:MM:SS.hh printer|no-printer)");
      }
      recording.printer = w[2] == "printer";
      events.begin_ = pos;
      events.firstLine_ = 3;
      continue;
    }
    if (ended) {
      if (!w.empty()) return fail("damaged: " + Shown(line) + " after the end line");
      continue;
    }
    if (w.size() == 1 && w[0] == "end") {
      ended = true;
      events.end_ = at;
      continue;
    }
    RecordEvent e;
    std::string why;
    if (!ParseEvent(w, e, why)) return fail("damaged: " + Shown(line) + (why.empty() ? "" : " (" + why + ")"));
    ++events.count_;
  }
  if (number == 0) return fail("empty, not a recording of kavelin");
  if (!ended) {
    ++number;
    return fail("the recording stops short: its end line is missing (a truncated file?)");
  }
  events.text_ = std::move(text);
  return true;
}

RecordEvents::Cursor RecordEvents::Begin() const {
  Cursor cursor;
  cursor.events_ = this;
  cursor.pos_ = begin_;
  cursor.line_ = firstLine_;
  return cursor;
}

bool RecordEvents::Cursor::Next(RecordEvent& event) {
  if (!events_ || pos_ >= events_->end_) return false;
  const std::string_view line = LineAt(events_->text_, pos_, pos_);
  event = RecordEvent{};
  event.line = line_++;
  std::string why;
  // Every line was read once already, so it parses again.
  return ParseEvent(Words(line), event, why);
}

struct Replayer::Parts {
  class ReplayHost final : public Host {
   public:
    ReplayHost(Host* inner, Parts& parts) : inner_(inner), parts_(parts) {}
    std::string NextKey() override {
      Serve();
      const RecordEvent e = parts_.Take('p', 'k', "a keyboard poll");
      if (parts_.paced) Pace();
      return e.kind == 'k' ? e.key : std::string();
    }
    double TimeOfDay() override {
      Serve();
      const RecordEvent e = parts_.Take('t', 't', "a clock reading");
      if (parts_.paced) {
        if (!first_) first_ = e.clock;
        double ahead = e.clock - *first_;
        if (ahead < 0) ahead += 86400;  // past midnight
        clockSeconds_ = std::max(clockSeconds_, ahead);
        Pace();
      }
      return e.clock;
    }
    void KeepAlive() override { Serve(); }
    void LetTimePass() override {
      Serve();
      parts_.Take('w', 'w', "a wait for time to pass");
      if (parts_.paced) Pace();
    }

   private:
    void Serve() {
      if (inner_) inner_->KeepAlive();
    }
    // Waits until the wall clock has gone as far as the recording had: its clock
    // readings since the first, or the time its speaker was given, whichever is
    // further. Meanwhile the window is served, resting no later than that
    // moment, and a key of the window's ends the replay; being late, the replay
    // runs on without waiting until it has caught up, looking for a key now and then.
    void Pace() {
      using namespace std::chrono;
      if (!inner_) return;
      constexpr auto kLook = milliseconds(100);
      const auto start = parts_.Started();
      const double recorded = std::max(clockSeconds_, parts_.speakerSeconds);
      const auto due = start + duration_cast<steady_clock::duration>(duration<double>(recorded));
      for (;;) {
        const auto now = steady_clock::now();
        const bool late = now >= due;
        if (late && now - lastLook_ < kLook) return;
        lastLook_ = now;
        if (!inner_->NextKeyBy(late ? now : due).empty()) {
          throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
        }
        if (late) return;
      }
    }

    Host* inner_;
    Parts& parts_;
    std::optional<double> first_;
    double clockSeconds_ = 0;
    std::chrono::steady_clock::time_point lastLook_{};
  };

  class ReplayPrinter final : public PrinterPort {
   public:
    ReplayPrinter(PrinterPort* inner, Parts& parts) : inner_(inner), parts_(parts) {}
    void Open() override {
      Answer(parts_.TakePrinter('o', 0, "the printer's opening"), [&] { inner_->Open(); });
    }
    void Write(std::string_view bytes) override {
      const RecordEvent e = parts_.TakePrinter('b', static_cast<int64_t>(bytes.size()), "a write to the printer");
      Answer(e, [&] { inner_->Write(bytes); });
    }
    void Close() override {
      Answer(parts_.TakePrinter('c', 0, "the printer's closing"), [&] { inner_->Close(); });
    }

   private:
    // The bytes go on to the port of the replay while it answers as the recorded
    // one did; the program gets the recorded answer.
    template <typename F>
    void Answer(const RecordEvent& e, F call) {
      if (inner_ && !differed_) {
        try {
          call();
        } catch (const runtime::Error& error) {
          // If the recording says ok and the port fails, the failure is warned about once, the
          // port gets nothing more, and the program still sees ok. If both fail with the same
          // number, the port stays in use.
          if (error.number() != e.value) {
            differed_ = true;
            Warn("the printer of the replay failed (" + ErrorMessage(error.number()) +
                 "); the replay goes on as recorded");
          }
        }
      }
      // Thrown outside the try block, so the recorded error reaches the program instead of being
      // caught as the port's own.
      if (e.value != 0) throw runtime::Error(static_cast<int>(e.value));
    }
    PrinterPort* inner_;
    Parts& parts_;
    bool differed_ = false;
  };

  Parts(Recording r, SpeakerPort& s, bool p) : recording(std::move(r)), speaker(s), paced(p) {}

  // The next event, which must be of kind a or b; gives the speaker its time.
  RecordEvent Take(char a, char b, const char* asked) {
    PlaySamples();
    const RecordEvent e = Front();
    if (e.kind != a && e.kind != b) OutOfStep(asked, e);
    if (e.speakerNanos > 0) {
      speaker.AdvanceTime(std::chrono::nanoseconds(e.speakerNanos));
      speakerSeconds += static_cast<double>(e.speakerNanos) * 1e-9;
    }
    if (++used == e.count) Pop();
    return e;
  }

  RecordEvent TakePrinter(char kind, int64_t bytes, const char* asked) {
    PlaySamples();
    const RecordEvent e = Front();
    if (e.kind != kind || (kind == 'b' && e.count != bytes)) OutOfStep(asked, e);
    Pop();
    return e;
  }

  // The next event, read from the recording when the one before is used up;
  // null after the last.
  const RecordEvent* Peek() {
    if (!haveFront && !ended) {
      haveFront = cursor.Next(front);
      ended = !haveFront;
    }
    return haveFront ? &front : nullptr;
  }
  const RecordEvent& Front() {
    if (const RecordEvent* e = Peek()) return *e;
    throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
  }
  void Pop() {
    haveFront = false;
    used = 0;
  }

  // The samples a sound device took during the call, taken again; a stop
  // signal ends a long run of them.
  void PlaySamples() {
    for (const RecordEvent* e = Peek(); e && e->kind == 'r'; e = Peek()) {
      float scratch[4096];
      for (int64_t left = e->count; left > 0;) {
        EndIfStopSignalled();
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(std::size(scratch))));
        speaker.RenderSamples(scratch, n, static_cast<int>(e->value));
        left -= static_cast<int64_t>(n);
      }
      speakerSeconds += static_cast<double>(e->count) / static_cast<double>(e->value);
      Pop();
    }
  }

  [[noreturn]] void OutOfStep(const char* asked, const RecordEvent& e) {
    static const char* const kNames[] = {"a clock reading",         "a keyboard poll",       "a key",
                                         "a wait for time to pass", "the printer's opening", "a write to the printer",
                                         "the printer's closing"};
    // Each letter stands at the index of its name in kNames, so the two must be changed together.
    // 'r' is absent because PlaySamples has used up such events before Front is asked.
    const std::string kinds = "tpkwobc";
    const size_t at = kinds.find(e.kind);
    outOfStep = "line " + std::to_string(e.line) + ": the program asked for " + asked + " where the recording has " +
                (at < kinds.size() ? kNames[at] : "something else") +
                (e.kind == 'b' ? " of " + std::to_string(e.count) + " bytes" : std::string()) +
                "; it is not a recording of this game";
    // The same end as running out of events or a key in the window; only the text in outOfStep
    // tells them apart.
    throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
  }

  // When the replay began, for its pace.
  std::chrono::steady_clock::time_point Started() {
    // Set by the first paced call that has a host, so time spent before the program's first
    // request does not count as lateness.
    if (!started) started = std::chrono::steady_clock::now();
    return *started;
  }

  Recording recording;
  SpeakerPort& speaker;
  bool paced;
  std::optional<std::chrono::steady_clock::time_point> started;
  double speakerSeconds = 0;  // the time the recording gave the speaker so far
  RecordEvents::Cursor cursor = recording.events.Begin();
  RecordEvent front;       // the next event, once read
  bool haveFront = false;  // front holds it
  bool ended = false;      // no event is left
  int64_t used = 0;        // calls of the front event already made
  std::string outOfStep;
};

Replayer::Replayer(Recording recording, SpeakerPort& speaker, bool paced)
    : parts_(std::make_unique<Parts>(std::move(recording), speaker, paced)) {}

Replayer::~Replayer() = default;

std::function<void()> Replayer::Around(std::function<void()> program) {
  return [this, program = std::move(program)] {
    // Looked up when the run begins, not when Around is called. The returned function holds a
    // pointer to this Replayer, which must outlive it.
    Host* const host = CurrentHost();
    PrinterPort* const port = Printer();
    Parts::ReplayHost replayHost(host, *parts_);
    Parts::ReplayPrinter replayPrinter(port, *parts_);
    // Declared after the two ports it puts in force, so it is destroyed before them. A recording
    // made without a printer gives the program none, even if the replay has one.
    MachineScope scope(&replayHost, platform::Speaker(), parts_->recording.printer ? &replayPrinter : nullptr);
    program();
  };
}

const std::string& Replayer::OutOfStep() const { return parts_->outOfStep; }

}  // namespace platform
