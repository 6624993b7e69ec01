// Continuing a recorded game: the recording is replayed at full speed, with no
// waits, no sound and no presents, and at its last event the machine in force
// (a window, or a headless script) takes over. The handover comes between two
// calls of the program, at whichever it makes next: a keyboard poll, a clock
// read, a wait or a printer's call. From then on the live clock is offset so
// that its first reading follows the last recorded one, across midnight too;
// the tone queue plays on from where the replay left it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/record/record.h"

namespace platform {

class Continuer {
 public:
  // How the live machine's clock joins the recorded one: kOffset reads it once
  // at the handover and offsets every reading after; kSet leaves it alone, the
  // live clock having been started at ContinuedAt() (a headless machine).
  enum class LiveClock { kOffset, kSet };

  // speaker: the port that gets the recorded time (the tone player, or a
  // recorder's speaker in front of it).
  Continuer(Recording recording, SpeakerPort& speaker, LiveClock clock);
  ~Continuer();
  Continuer(const Continuer&) = delete;
  Continuer& operator=(const Continuer&) = delete;

  // The speaker port to give the frontend in place of `speaker`: it takes no
  // time and renders silence until the handover.
  SpeakerPort& FrontendSpeaker();
  // program() on the recording, then on the machine in force.
  std::function<void()> Around(std::function<void()> program);

  bool HandedOver() const;
  // Set when the program asked for something other than what the recording
  // holds next, as Replayer::OutOfStep.
  const std::string& OutOfStep() const;
  // The time of day at which the recording stops, worked out as it is replayed:
  // its start and the time its speaker was given where that agrees with its last
  // clock reading (exact for a headless recording), else that reading.
  double ContinuedAt() const;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform
