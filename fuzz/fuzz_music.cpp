// Music strings: any input either plays or fails with "Illegal function call".
#include <cstddef>
#include <cstdint>
#include <string>

#include "SOUNDS/sounds.h"
#include "platform/machine.h"
#include "runtime/error.h"

namespace {

// A clock that lets the player consume its queue, so waits on a full queue end.
class FuzzHost : public platform::Host {
 public:
  std::string NextKey() override { return {}; }
  double TimeOfDay() override {
    if (auto* speaker = platform::Speaker()) speaker->AdvanceTime(std::chrono::milliseconds(50));
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzHost host;
  platform::SetHost(&host);
  platform::ConnectSpeaker(&SOUNDS::Player());
  SOUNDS::Reset();
  SOUNDS::PlayMusic("MB");
  try {
    SOUNDS::PlayMusic(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const runtime::Error& e) {
    if (e.number() != runtime::kIllegalFunctionCall) __builtin_trap();
  }
  return 0;
}
