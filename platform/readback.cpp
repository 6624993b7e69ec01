// Placeholder until the readback lands.
#include "platform/readback.h"
namespace platform {
bool WriteScreenshot(const std::string&, std::string& error) { error = "not built"; return false; }
std::string ScreenText() { return {}; }
std::string Cp437ToUtf8(uint8_t ch) { return std::string(1, static_cast<char>(ch)); }
}  // namespace platform
