// Placeholder until the key scripts land.
#include "platform/keyscript.h"
namespace platform {
KeyScriptError::KeyScriptError(size_t pos, const std::string& message) : std::runtime_error(message), position(pos) {}
std::vector<ScriptStep> ParseKeyScript(const std::string& script) {
  std::vector<ScriptStep> steps;
  for (char c : script) steps.push_back({std::string(1, c), 0});
  return steps;
}
}  // namespace platform
