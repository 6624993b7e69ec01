// Internals shared by the files of SOUNDS: the module's state and the tone queue
// as the game side sees it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace SOUNDS::detail {

// Entries waiting to be played; the entry that is sounding is not counted.
constexpr int kQueueCapacity = 38;

enum class Articulation { kNormal, kLegato, kStaccato };

// Everything SOUNDS remembers between calls, at its program-start values.
struct State {
  int tempo = 120;
  int defaultLength = 4;
  int octave = 4;
  Articulation articulation = Articulation::kNormal;
  bool foreground = true;
  // Tune generator.
  float lowNote = 0;
  float highNote = 0;
  float previousNote = 0;
};

State& Module();

// Appends one whole entry, waiting while the queue is full; logs it when the log is on.
void Enqueue(const platform::ToneEntry& entry);
// Waits until every queued entry has sounded to its end.
void WaitPlayedOut();
// Empties the queue and stops the player at once.
void Silence();
// Queue empty, player stopped, log off and empty.
void ResetPlayer();

int QueuedEntries();
bool PlayedOut();

// Note units (the music parser's lengths) to player ticks: u + floor(u/2), at most 65,535.
uint32_t NoteUnitsToTicks(long noteUnits);

}  // namespace SOUNDS::detail
