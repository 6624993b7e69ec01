// kavelin: the frontend runs the program with the tone player as its speaker.
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/frontend.h"

int main(int argc, char** argv) {
  return platform::RunFrontend(
      argc, argv,
      [] {
        KAVELIN::ResetProgram();
        KAVELIN::Main();
      },
      SOUNDS::Player());
}
