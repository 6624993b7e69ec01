// Placeholder until the beeps land.
#include "MODULES/modules.h"
namespace MODULES {
void ShortBeeps(float, float) {}
void AlarmTrill(float) {}
}  // namespace MODULES
