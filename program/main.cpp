// kavelin: the frontend runs the program with the tone player as its speaker.
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/frontend.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // First of all, so that an ending signal at any moment of the run is a flag
  // and not the end of the process with nothing written; the frontend's own
  // StopSignals within it leave the signals to this one.
  platform::StopSignals signals;
  return signals.End(platform::RunFrontend(
      argc, argv,
      [] {
        KAVELIN::ResetProgram();
        KAVELIN::Main();
      },
      SOUNDS::Player()));
}
