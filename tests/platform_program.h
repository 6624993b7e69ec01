// The small program the machine's tests run on either frontend: a line of text
// on a blue screen, then every key echoed (extended keys as "^") and kept, "t"
// sounding a tone, "p" printing a line, "w" waiting a second on the clock, "!"
// failing with an error, and Esc ending the program.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "platform/machine.h"
#include "runtime/error.h"

inline std::vector<std::string> echoedKeys;
// Set once the first screen is up and the program is about to read keys.
inline std::atomic<bool> echoReady{false};

inline void EchoProgram() {
  console::Reset();
  SOUNDS::Reset();
  echoedKeys.clear();
  echoReady = false;
  console::SetColours(15, 1);
  console::ClearScreen();
  console::PrintText({std::string("READY")}, true);
  console::MoveCursor(std::nullopt, std::nullopt, true);
  // A stuck test ends by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  echoReady = true;
  for (;;) {
    const std::string key = platform::NextKey();
    if (std::chrono::steady_clock::now() > deadline) throw runtime::ProgramEnd{};
    if (key.empty()) continue;
    echoedKeys.push_back(key);
    if (key == "\x1b") throw runtime::ProgramEnd{};
    if (key == "!") runtime::Raise(runtime::kIllegalFunctionCall);
    if (key == "t") SOUNDS::PlayTone(440, 18.2f);
    if (key == "p") console::PrinterText({std::string("PRINTED")}, true);
    if (key == "w") {
      const double start = platform::TimeOfDay();
      while (platform::TimeOfDay() - start <= 1) {
      }
    }
    console::PrintText({key.size() == 1 ? key : std::string("^")}, false);
  }
}
