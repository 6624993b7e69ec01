// Key scripts of headless runs: each character is a key as typed; {enter} {esc}
// {bs} {tab} {up} {down} {left} {right} {home} {end} {ins} {del} {pgup} {pgdn}
// {f1}..{f12} name special keys; {wait S} lets S seconds pass; {{ is a "{".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct ScriptStep {
  std::string key;          // a keystroke in PC form (one character, or "\0" + scan code)
  double waitSeconds = 0;   // when key is empty: time to let pass
};

class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(size_t position, const std::string& message);
  size_t position;  // 0-based offset in the script
};

// Throws KeyScriptError on a malformed script.
std::vector<ScriptStep> ParseKeyScript(const std::string& script);

}  // namespace platform
