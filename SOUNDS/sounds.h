// Sound: the tone queue and its player, music strings, the game's effects and
// its tune generator.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace SOUNDS {

// Program start: settings at their start values, queue empty, player stopped,
// generator state 0.
void Reset();

// A tone of frequency hertz for duration clock ticks (1/18.2 s); 0 Hz is a silence.
void PlayTone(int16_t frequency, float duration);
void PlayMusic(const std::string& music);

void TwoToneAlarm(float setting);
void YellowAlertSiren(float setting);
void DestructionSiren(float setting);
void DamageChirp(float setting, float& step);
void TuneGenerator(float onValue, int16_t& noteCount, std::string& tune, int16_t& tempo);

// The player, as the machine's speaker port.
platform::SpeakerPort& Player();

}  // namespace SOUNDS
