// Placeholder until the draws land.
#include "GAMEMODS/gamemods.h"
namespace GAMEMODS {
void DrawFaceParameters(ParameterTable&) {}
void DrawPositionParameters(ParameterTable&) {}
}  // namespace GAMEMODS
