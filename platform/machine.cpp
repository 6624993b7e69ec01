#include "platform/host.h"
#include "platform/printer_port.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "runtime/error.h"

namespace platform {

namespace {
Host* host = nullptr;
SpeakerPort* speaker = nullptr;
PrinterPort* printer = nullptr;
}  // namespace

void SetHost(Host* h) { host = h; }
Host* CurrentHost() { return host; }
std::string NextKey() { return host ? host->NextKey() : std::string(); }
double TimeOfDay() { return host ? host->TimeOfDay() : 0.0; }
bool LetTimePass() {
  if (!host) return false;
  host->LetTimePass();
  return true;
}

void ConnectSpeaker(SpeakerPort* port) { speaker = port; }
SpeakerPort* Speaker() { return speaker; }

void SetPrinter(PrinterPort* port) { printer = port; }
PrinterPort* Printer() { return printer; }

void MemoryPrinter::Open() {
  if (openError != 0) runtime::Raise(openError);
}

void MemoryPrinter::Write(std::string_view data) {
  for (char c : data) {
    if (failAfter >= 0 && static_cast<long>(bytes.size()) >= failAfter) runtime::Raise(failError);
    bytes.push_back(c);
  }
}

}  // namespace platform
