// Random parameters of an intruder's arrival: the face it comes in on and the
// coordinates it starts at. Each entry is drawn as whole(NextRandom * m),
// repeated until it falls within its bounds; every repetition takes one number.
#include "GAMEMODS/gamemods.h"

#include <limits>

#include "runtime/random.h"

namespace GAMEMODS {

using runtime::DrawWhole;

namespace {

constexpr float kNoLowerBound = -std::numeric_limits<float>::infinity();

}  // namespace

void DrawFaceParameters(ParameterTable& table) {
  table[2] = DrawWhole(4, kNoLowerBound, 3) - 1;
  table[3] = DrawWhole(4, 1, 3);      // the arrival axis: 1 x, 2 y, 3 z
  table[4] = DrawWhole(7, 1, 5) - 3;  // above 0: the far face
}

void DrawPositionParameters(ParameterTable& table) {
  table[10] = DrawWhole(12, 1, 10);
  table[11] = DrawWhole(14, kNoLowerBound, 11) - 1;
  table[12] = DrawWhole(15, kNoLowerBound, 13) - 1;
  table[15] = DrawWhole(18, kNoLowerBound, 16) - 1;
  table[16] = DrawWhole(19, kNoLowerBound, 17) - 1;  // -1 to 16
  table[20] = DrawWhole(25, kNoLowerBound, 21) - 1;
  table[22] = DrawWhole(25, 1, 21) - 11;
}

}  // namespace GAMEMODS
