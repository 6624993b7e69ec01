// Random parameter draws for an intruder's arrival.
#pragma once

#include <array>

namespace GAMEMODS {

using ParameterTable = std::array<float, 601>;

void DrawFaceParameters(ParameterTable& table);
void DrawPositionParameters(ParameterTable& table);

}  // namespace GAMEMODS
