// The two short signals: beeps for a new arrival and the ten-tone alarm trill.
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"

namespace MODULES {

void ShortBeeps(float setting, float count) {
  if (!(setting > 0) || !(count > 0)) return;
  for (float i = 1; i <= count; i += 1) {
    SOUNDS::PlayTone(2000, 0.8f);
    SOUNDS::PlayTone(32000, 1.4f);  // above hearing: the gap between beeps
  }
}

void AlarmTrill(float setting) {
  if (!(setting > 0)) return;
  struct Tone {
    int16_t frequency;
    float duration;
  };
  // 32000 Hz tones are inaudible and make the gaps.
  static constexpr Tone kTrill[] = {{2700, 0.1f},  {32000, 0.3f}, {2000, 1.2f},  {32000, 0.7f}, {2500, 1.2f},
                                    {32000, 0.7f}, {2000, 1.2f},  {32000, 0.7f}, {2500, 1.2f},  {32000, 0.7f}};
  for (const Tone& t : kTrill) SOUNDS::PlayTone(t.frequency, t.duration);
}

}  // namespace MODULES
