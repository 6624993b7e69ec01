// Placeholder until the timing utilities land.
#include "MODULES/modules.h"
namespace MODULES {
void Reset() {}
float TimeOfDay() { return 0; }
void PauseSeconds(float) {}
void PaceWait(float) {}
void ClearToLineEnd() {}
void ClearRows(int16_t, int16_t, int16_t) {}
}  // namespace MODULES
