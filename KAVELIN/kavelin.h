// The main module: game state, start-up, turns, resolution, scoring, the status
// panel and its fields, and the printed chart.
#pragma once

namespace KAVELIN {

// Every module back to program start: console, sound, utilities, random source
// and the game's own state.
void ResetProgram();

// The program, from the title screen to one of its exits (which throw
// runtime::ProgramEnd).
void Main();

}  // namespace KAVELIN
