// The --tones format: what was queued to the speaker, as text.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

// "tone FREQ TICKS" or "rest TICKS", one line for each entry.
std::string ToneLines(const std::vector<ToneEntry>& tones);

}  // namespace platform
