// Placeholder until the turn cycle lands.
#include "KAVELIN/game.h"
namespace KAVELIN {
void PlayGame() {}
void ClearFireOrders() {}
bool ResolveTurn() { return true; }
void DrawGameParameters(int16_t&, GAMEMODS::ParameterTable&) {}
void StationLostSequence() {}
void ShowCombatStatus() {}
void PrintSectorGraph() {}
}  // namespace KAVELIN
