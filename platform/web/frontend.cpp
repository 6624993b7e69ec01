// The frontend of the page: its address chooses the game in the canvas or a
// headless run for tests (?headless&clock=HH:MM:SS.hh&keys=SCRIPT), whose
// outputs go into the page's text in the formats of the native options.
#include "platform/frontend.h"

#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/memory_printer.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/report.h"
#include "platform/web/chart_printer.h"
#include "platform/web/page_machine.h"
#include "platform/web/page.h"
#include "runtime/error.h"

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

// Gives the browser a turn every so many calls of a virtual run, so the tab
// stays alive; the calls and their answers are the inner host's, unchanged.
class YieldingHost final : public Host {
 public:
  YieldingHost() : inner_(CurrentHost()) { SetHost(this); }
  ~YieldingHost() override { SetHost(inner_); }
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

 private:
  static constexpr int kCallsPerTurn = 4000;
  void Count() {
    if (++calls_ < kCallsPerTurn) return;
    calls_ = 0;
    page::Yield();
  }
  Host* inner_;
  int calls_ = 0;
};

// A headless run could not start: says what and where.
int BadRequest(const std::string& what, const std::string& message) {
  page::SetText("error", message);
  page::SetTitle("kavelin: bad " + what);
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
    return BadRequest("keys", "keys, at " + std::to_string(e.position) + ": " + e.what());
  }
  MemoryPrinter printer;
  bool noPrinter = false;
  const std::string printerText = page::Parameter("printer").value_or("ok");
  if (!ParsePrinter(printerText, printer, noPrinter)) {
    return BadRequest("printer", "printer: want ok, none or fail@N:ERR, not " + printerText);
  }

  PrinterPort* const previous = Printer();
  SetPrinter(noPrinter ? nullptr : &printer);
  const HeadlessResult r = RunHeadless(
      clock, steps,
      [&] {
        YieldingHost host;
        program();
      },
      &speaker);
  SetPrinter(previous);

  ShowVisiblePage();
  page::SetText("screen-text", r.screenText);
  page::SetText("tones", ToneLines(r.tones));
  page::SetText("printer", Hex(printer.bytes));
  if (r.status == 1) page::SetText("error", ErrorMessage(r.errorNumber));
  page::SetTitle(r.status == 0 ? "kavelin: done" : "kavelin: error " + std::to_string(r.errorNumber));
  page::HeadlessDone();
  return r.status;
}

// The game in the canvas, run after run: each end offers to play again.
void RunInteractive(const std::function<void()>& program, SpeakerPort& speaker) {
  ChartPrinter printer;
  SetPrinter(&printer);
  PageMachine machine(speaker);
  SetPageMachine(&machine);
  machine.Start();
  for (;;) {
    std::string message;
    {
      MachineScope scope(&machine, &speaker);
      try {
        if (const ProgramOutcome outcome = RunProgram(program); outcome.status == 1) {
          message = ErrorMessage(outcome.errorNumber);
        }
      } catch (const std::exception& e) {
        message = std::string("Internal error: ") + e.what();
      }
    }
    // Whatever the end, the printer gets what is pending.
    try {
      printer.Close();
    } catch (const runtime::Error& e) {
      if (message.empty()) message = "The printer failed at the end: " + ErrorMessage(e.number());
    }
    page::ProgramEnded(message);
    machine.AwaitPlayAgain();
  }
}

}  // namespace

int RunFrontend(int, char**, const std::function<void()>& program, SpeakerPort& speaker) {
  if (page::Parameter("headless")) return RunPageHeadless(program, speaker);
  RunInteractive(program, speaker);
  return 0;
}

}  // namespace platform

// Calls from the page's script.
extern "C" {

EMSCRIPTEN_KEEPALIVE void kavelin_keypad(int keystroke) {
  if (platform::PageMachine* m = platform::ThePageMachine()) m->TakeKey(std::string(1, static_cast<char>(keystroke)));
}

EMSCRIPTEN_KEEPALIVE void kavelin_play_again() {
  if (platform::PageMachine* m = platform::ThePageMachine()) m->PlayAgain();
}

// The visible page as text, for tests and tools.
EMSCRIPTEN_KEEPALIVE const char* kavelin_screen_text() {
  static std::string text;
  text = platform::ScreenText();
  return text.c_str();
}

// The address of count samples, or 0 outside the game in the canvas.
EMSCRIPTEN_KEEPALIVE const float* kavelin_audio_render(int count, int sampleRate) {
  platform::PageMachine* m = platform::ThePageMachine();
  return m ? m->RenderAudio(count, sampleRate) : nullptr;
}

}  // extern "C"
