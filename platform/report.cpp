/*
 * Formats messages and writes them through the C streams, warnings passing through SayError for
 * their newline.
 */
#include "platform/report.h"

#include <cstdio>

#include "runtime/error.h"

namespace platform {

std::string ErrorMessage(int number) { return "Error " + std::to_string(number) + ": " + runtime::ErrorText(number); }

void Warn(const std::string& message) { SayError("kavelin: " + message); }

// Written by size, so zero bytes in the text go out too.
void Say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void SayError(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);  // in one piece, as one line
}

}  // namespace platform
