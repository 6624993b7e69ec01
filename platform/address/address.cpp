// The page's address is its command line: it chooses the game in the canvas
// or a headless run for tests (?headless&clock=HH:MM:SS.hh&keys=SCRIPT, or any
// of them after a #, which no server sees and which has no length limit), whose
// outputs go into the page's text in the formats of the native options. The
// one place where the page and the headless frontend meet.
#include "platform/frontend.h"
#include "platform/pc/clock_text.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/report.h"
#include "platform/tone_lines.h"
#include "platform/web/canvas_game.h"
#include "platform/web/page.h"
#include "platform/web/page_machine.h"
#include "platform/web/page_session.h"

namespace platform {

namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Gives the browser a turn when a virtual run has held the tab for a while,
// so that it stays alive; the calls and their answers are the inner host's,
// unchanged. The time is looked at once every so many calls: a call costs a
// few nanoseconds, a look at the clock more.
class YieldingHost final : public Host {
 public:
  YieldingHost() : inner_(CurrentHost()), scope_(this, Speaker(), Printer()) {}
  YieldingHost(const YieldingHost&) = delete;
  YieldingHost& operator=(const YieldingHost&) = delete;

  std::string NextKey() override {
    Count();
    return inner_->NextKey();
  }
  double TimeOfDay() override {
    Count();
    return inner_->TimeOfDay();
  }
  void KeepAlive() override { inner_->KeepAlive(); }
  // The headless machine's waits in one go, as on the command line.
  void LetTimePass() override {
    Count();
    inner_->LetTimePass();
  }
  double ReadClockUntil(const std::function<bool(double)>& done) override {
    Count();
    return inner_->ReadClockUntil(done);
  }

 private:
  static constexpr int kCallsPerLook = 1024;
  static constexpr double kLongestTurnMs = 50;
  void Count() {
    if (++calls_ < kCallsPerLook) return;
    calls_ = 0;
    if (page::NowMs() - lastYield_ < kLongestTurnMs) return;
    page::Yield();
    lastYield_ = page::NowMs();
  }
  Host* inner_;
  MachineScope scope_;
  int calls_ = 0;
  double lastYield_ = page::NowMs();
};

// A headless run could not start: says what and where, in the page and in its title.
int BadRequest(const std::string& what, const std::string& message) {
  page::SetText("error", message);
  // "kavelin: bad keys, column 3: ...": the message names what was bad, or is named by it.
  page::SetTitle("kavelin: bad " + (message.rfind(what, 0) == 0 ? message : what + ": " + message));
  page::HeadlessDone();
  return 2;
}

// printer=ok (the default: the bytes are kept), none (no printer port), or
// fail@N:ERR (fails with error ERR once N bytes have been taken).
bool ParsePrinter(const std::string& text, MemoryPrinter& printer, bool& none) {
  none = text == "none";
  if (none || text == "ok") return true;
  long after = 0;
  int error = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "fail@%ld:%d%c", &after, &error, &rest) != 2 || after < 0 || error <= 0) {
    return false;
  }
  printer.failAfter = after;
  printer.failError = error;
  return true;
}

int RunPageHeadless(const std::function<void()>& program, SpeakerPort& speaker) {
  const std::string clockText = page::Parameter("clock").value_or("12:00:00");
  double clock = 0;
  if (!ParseClock(clockText, clock)) {
    return BadRequest("clock", "clock: want HH:MM:SS or HH:MM:SS.hh, not " + clockText);
  }
  const std::string script = page::Parameter("keys").value_or("");
  std::vector<ScriptStep> steps;
  try {
    steps = ParseKeyScript(script);
  } catch (const KeyScriptError& e) {
    return BadRequest("keys", "keys, " + ScriptPlace(script, e.position) + ": " + e.what());
  }
  MemoryPrinter printer;
  bool noPrinter = false;
  const std::string printerText = page::Parameter("printer").value_or("ok");
  if (!ParsePrinter(printerText, printer, noPrinter)) {
    return BadRequest("printer", "printer: want ok, none or fail@N:ERR, not " + printerText);
  }

  // A recording to replay or continue, and this run's to keep.
  HeadlessSession session(speaker);
  if (std::string error; !session.Prepare(program, clock, error)) return BadRequest("recording", "recording, " + error);
  const HeadlessResult r = RunHeadless(clock, steps, session.Program([&] {
    YieldingHost host;
    program();
  }),
                                       &session.Speaker(), noPrinter ? nullptr : &printer);
  std::string outOfStep;
  const bool inStep = session.Finish(outOfStep);

  ShowVisiblePage();
  page::SetText("screen-text", r.screenText);
  page::SetText("tones", ToneLines(r.tones));
  page::SetText("printer", Hex(printer.bytes));
  if (r.status == 1) page::SetText("error", ErrorMessage(r.errorNumber));
  if (!inStep) {
    page::SetText("error", "recording, " + outOfStep);
    page::SetTitle("kavelin: out of step");
    page::HeadlessDone();
    return 1;
  }
  page::SetTitle(r.status == 0 ? "kavelin: done" : "kavelin: error " + std::to_string(r.errorNumber));
  page::HeadlessDone();
  return r.status;
}

}  // namespace

int RunFrontend(int, char**, const std::function<void()>& program, SpeakerPort& speaker) {
  if (page::Parameter("headless")) return RunPageHeadless(program, speaker);
  RunCanvasGame(program, speaker);
  return 0;
}

}  // namespace platform
