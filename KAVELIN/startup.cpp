// Placeholder until start-up lands.
#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "runtime/error.h"
namespace KAVELIN {
GameState game;
void ResetProgram() { game = GameState{}; }
void Main() {}
void TitleScreen() {}
void InstructionScreen() {}
void BuildTemplates() {}
void BeginGame() {}
void EndProgram() { throw runtime::ProgramEnd{}; }
void DrawStatusPanel() {}
void UpdateAlertLevel() {}
void RefreshStatusFields() {}
}  // namespace KAVELIN
