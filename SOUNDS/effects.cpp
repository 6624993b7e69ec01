// The game's sound effects and its random tune generator. Loop counters are
// single-precision reals, stepped as the effects were written.
#include <cmath>
#include <string>

#include "SOUNDS/internal.h"
#include "SOUNDS/sounds.h"
#include "runtime/random.h"

namespace SOUNDS {

namespace {

int16_t Hertz(float f) { return static_cast<int16_t>(std::nearbyint(f)); }

std::string Digits(float whole) { return std::to_string(std::lrint(whole)); }

// A sweep of tones 10 Hz apart, each lasting 50 / f clock ticks.
void Sweep(float from, float to) {
  const float step = from < to ? 10.0f : -10.0f;
  for (float f = from; step > 0 ? f <= to : f >= to; f += step) PlayTone(Hertz(f), 50.0f / f);
}

}  // namespace

void TwoToneAlarm(float setting) {
  if (!(setting > 0)) return;
  for (float i = 1; i <= 3; i += 1) {
    PlayTone(987, 4);
    PlayTone(329, 4);
  }
}

void YellowAlertSiren(float setting) {
  if (!(setting > 1)) return;
  Sweep(2200, 800);
  Sweep(800, 2200);
  Sweep(2200, 800);
  Sweep(800, 2200);
}

void DestructionSiren(float setting) {
  if (!(setting > 1)) return;
  for (float sweep = 1; sweep <= 2; sweep += 1) {
    float x = 250;
    while (x >= -250) {
      PlayTone(Hertz(2400 - std::fabs(x)), 0.07f);
      // Two steps, each rounded to single precision, not one of 5.008: the drift
      // they leave makes the falling tones 1 Hz lower than the rising ones from
      // the 64th tone on.
      x = x - 0.008f;
      x = x - 5.0f;
    }
  }
}

void DamageChirp(float setting, float& step) {
  if (step == 0) step = 10;
  if (!(setting > 1)) return;
  const float s = step;
  for (float f = 1000; s >= 0 ? f <= 2200 : f >= 2200; f += s) PlayTone(Hertz(f), 50.0f / f);
}

void TuneGenerator(float onValue, int16_t& noteCount, std::string& tune, int16_t& tempo) {
  if (!(onValue > 0)) return;
  if (noteCount == 0) noteCount = 12;
  if (tempo == 0) tempo = 150;
  detail::State& st = detail::Module();
  st.lowNote = 27;
  st.highNote = 40;
  tune = "MB MN L32N0T";
  tune += std::to_string(tempo);
  PlayMusic(tune);

  for (int16_t i = 1; i <= noteCount; ++i) {
    float note = runtime::DrawWhole(st.highNote, st.lowNote, st.highNote);
    float len = runtime::DrawWhole(18, 1, 16);
    const float step = runtime::DrawWhole(6, 1, 5);
    std::string piece;
    if (note < 20) {
      // A grace pair: a thirty-second before a sixteenth; it does not count as a note.
      st.highNote = 55;
      --i;
      piece.append("L32N").append(Digits(std::fabs(note - 8))).append("L16N").append(Digits(note));
    } else {
      st.lowNote = 5;
      const float previous = st.previousNote;
      if (note > previous + 5) note = previous + step;
      if (note < previous - 5) note = previous - step;
      if (note < 23) note = step + 23;
      if (note > st.highNote) note = st.highNote;
      if (i > noteCount - 2) {
        // The melody ends on two steps that do not rise, the last a whole note.
        if (note > previous) --i;
        if (i == noteCount) len = 1;
      }
      st.previousNote = note;
      if (i % 3 == 0) piece.append("L32N").append(Digits(note - 12));
      piece.append("L").append(Digits(len)).append("N").append(Digits(note));
    }
    PlayMusic(piece);
    tune += piece;
  }
}

}  // namespace SOUNDS
