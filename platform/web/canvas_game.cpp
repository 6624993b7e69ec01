// The game in the canvas, and the calls the page's script makes into it.
#include "platform/web/canvas_game.h"

#include <emscripten.h>

#include <exception>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/pc/readback.h"
#include "platform/report.h"
#include "platform/run_program.h"
#include "platform/web/chart_printer.h"
#include "platform/web/page.h"
#include "platform/web/page_machine.h"
#include "platform/web/page_session.h"
#include "runtime/error.h"

namespace platform {

void RunCanvasGame(const std::function<void()>& program, SpeakerPort& speaker) {
  ChartPrinter printer;
  const std::optional<std::string> store = page::Parameter("store");
  PageSession session(speaker, "kavelin.kept" + (store ? "." + *store : ""));
  PageMachine machine(session.Speaker(), speaker);
  SetPageMachine(&machine);
  machine.Start();
  for (bool first = true;; first = false) {
    std::string message;
    session.Prepare(program, first);
    const std::function<void()> run = session.Program(program);
    {
      MachineScope scope(&machine, &session.Speaker(), &printer);
      try {
        if (const ProgramOutcome outcome = RunProgram(run); outcome.status == 1) {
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
    if (session.Finish()) continue;  // a recording was opened: its run starts at once
    page::ProgramEnded(message);
    machine.AwaitPlayAgain();
  }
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

// The audio plays (1) or rests (0).
EMSCRIPTEN_KEEPALIVE void kavelin_audio_state(int running) {
  if (platform::PageMachine* m = platform::ThePageMachine()) m->AudioState(running != 0);
}

// The tab is hidden (1) or shown (0).
EMSCRIPTEN_KEEPALIVE void kavelin_visibility(int hidden) {
  if (platform::PageMachine* m = platform::ThePageMachine()) m->Visibility(hidden != 0);
}

}  // extern "C"
