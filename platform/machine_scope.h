// Puts a host and a speaker in force for a scope, and the previous ones back
// afterwards, however the scope is left.
#pragma once

#include "platform/host.h"
#include "platform/speaker.h"

namespace platform {

class MachineScope {
 public:
  MachineScope(Host* host, SpeakerPort* speaker) : host_(CurrentHost()), speaker_(Speaker()) {
    SetHost(host);
    ConnectSpeaker(speaker);
  }
  ~MachineScope() {
    SetHost(host_);
    ConnectSpeaker(speaker_);
  }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Host* host_;
  SpeakerPort* speaker_;
};

}  // namespace platform
