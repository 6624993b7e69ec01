// Key scripts: any input parses into keystrokes and waits, or is refused with
// a position inside the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& step : platform::ParseKeyScript(script)) {
      if (step.key.empty() && !(step.waitSeconds >= 0)) __builtin_trap();
      if (step.key.size() > 2) __builtin_trap();
    }
  } catch (const platform::KeyScriptError& e) {
    if (e.position > size) __builtin_trap();
  }
  return 0;
}
