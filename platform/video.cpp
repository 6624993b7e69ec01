// Placeholder until the video memory lands.
#include "platform/video.h"
namespace platform {
VideoMemory& Video() { static VideoMemory v; return v; }
std::array<uint8_t, 16> DefaultPalette() { return {}; }
uint32_t DisplayRGB(int) { return 0; }
void RenderVisible(std::vector<uint32_t>& out, bool) { out.assign(kPixelWidth * kPixelHeight, 0); }
}  // namespace platform
