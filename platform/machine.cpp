#include "platform/machine.h"

namespace platform {

namespace {
// Not owned: nothing here deletes them, so each must outlive its time in force.
Host* host = nullptr;
SpeakerPort* speaker = nullptr;
PrinterPort* printer = nullptr;
}  // namespace

void SetHost(Host* h) { host = h; }
Host* CurrentHost() { return host; }
std::string NextKey() { return host ? host->NextKey() : std::string(); }
double TimeOfDay() { return host ? host->TimeOfDay() : 0.0; }
double ReadClockUntil(const std::function<bool(double)>& done) {
  if (host) return host->ReadClockUntil(done);
  // No clock: the reading stays 0 and no later read could end the wait.
  done(0.0);
  return 0.0;
}
bool LetTimePass() {
  if (!host) return false;
  host->LetTimePass();
  return true;
}

void ConnectSpeaker(SpeakerPort* port) { speaker = port; }
SpeakerPort* Speaker() { return speaker; }

void SetPrinter(PrinterPort* port) { printer = port; }
PrinterPort* Printer() { return printer; }

}  // namespace platform
