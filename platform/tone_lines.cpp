/*
 * Builds the text in one pass, in the order given; no entries give an empty string.
 */
#include "platform/tone_lines.h"

namespace platform {

std::string ToneLines(const std::vector<ToneEntry>& tones) {
  std::string text;
  for (const auto& t : tones) {
    // A silence's frequency is left out: {false, 440, 9} gives "rest 9".
    text += t.tone ? "tone " + std::to_string(t.frequency) + " " + std::to_string(t.ticks) + "\n"
                   : "rest " + std::to_string(t.ticks) + "\n";
  }
  return text;
}

}  // namespace platform
