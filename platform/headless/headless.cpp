// Placeholder until the headless frontend lands.
#include "platform/headless/headless.h"
#include "runtime/error.h"
namespace platform {
HeadlessHost::HeadlessHost(double clockSeconds, std::vector<ScriptStep> steps)
    : startSeconds_(clockSeconds), steps_(steps.begin(), steps.end()) {}
std::string HeadlessHost::NextKey() {
  if (steps_.empty()) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kKeysExhausted};
  ScriptStep s = steps_.front();
  steps_.pop_front();
  return s.key;
}
double HeadlessHost::TimeOfDay() { Advance(std::chrono::milliseconds(1)); return startSeconds_; }
void HeadlessHost::Advance(std::chrono::nanoseconds step) { elapsed_ += step; }
HeadlessResult RunHeadless(double, const std::vector<ScriptStep>&, const std::function<void()>&, SpeakerPort*) { return {}; }
bool ParseClock(const std::string&, double& seconds) { seconds = 43200; return true; }
}  // namespace platform
