// Placeholder until the tone player lands.
#include "SOUNDS/sounds.h"
namespace SOUNDS {
namespace {
class NullPlayer : public platform::SpeakerPort {
 public:
  void AdvanceTime(std::chrono::nanoseconds) override {}
  void RenderSamples(float* out, size_t count, int) override { for (size_t i = 0; i < count; ++i) out[i] = 0; }
  void StartLog() override {}
  std::vector<platform::ToneEntry> TakeLog() override { return {}; }
};
}  // namespace
void Reset() {}
void PlayTone(int16_t, float) {}
void PlayMusic(const std::string&) {}
void TwoToneAlarm(float) {}
void YellowAlertSiren(float) {}
void DestructionSiren(float) {}
void DamageChirp(float, float& step) { if (step == 0) step = 10; }
void TuneGenerator(float, int16_t&, std::string&, int16_t&) {}
platform::SpeakerPort& Player() { static NullPlayer p; return p; }
}  // namespace SOUNDS
