// Placeholder until key input lands.
#include "MODULES/modules.h"
namespace MODULES {
void PollKey(std::string&, int16_t&, int16_t&, int16_t&) {}
void AskYesNo(std::string&, int16_t&, int16_t&) {}
void PressKeyOrExit(std::string&, int16_t, int16_t&) {}
}  // namespace MODULES
