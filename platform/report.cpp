/*
 * Turns the two exceptions that end a program into a plain status, and words what is said about
 * it; Warn goes through SayError, which adds the newline.
 */
#include "platform/report.h"

#include <cstdio>

#include "runtime/error.h"

namespace platform {

ProgramOutcome RunProgram(const std::function<void()>& program) {
  try {
    program();
  } catch (const runtime::ProgramEnd&) {
    return {};
  } catch (const runtime::Error& e) {
    return {1, e.number()};
  }
  return {};
}

std::string ErrorMessage(int number) { return "Error " + std::to_string(number) + ": " + runtime::ErrorText(number); }

void Warn(const std::string& message) { SayError("kavelin: " + message); }

// Written by length, so zero bytes and percent signs go out as they are.
void Say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void SayError(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);  // in one piece, as one line
}

// A rest gives its ticks alone, and no entries give an empty text.
std::string ToneLines(const std::vector<ToneEntry>& tones) {
  std::string text;
  for (const auto& t : tones) {
    text += t.tone ? "tone " + std::to_string(t.frequency) + " " + std::to_string(t.ticks) + "\n"
                   : "rest " + std::to_string(t.ticks) + "\n";
  }
  return text;
}

}  // namespace platform
