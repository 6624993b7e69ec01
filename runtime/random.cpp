/*
 * Steps one state shared by all callers, so each draw or seeding changes what the next caller
 * gets.
 */
#include "runtime/random.h"

#include <cmath>
#include <cstring>

namespace runtime {

namespace {
uint32_t state = kRandomStart;
}

float NextRandom() {
  // Wrapping at 2^32 does no harm, since 2^24 divides it.
  state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(state) / 16777216.0f;
}

// Never returns if no rounded draw can fall within the bounds.
float DrawWhole(float scale, float low, float high) {
  for (;;) {
    const float k = std::nearbyint(NextRandom() * scale);
    if (k >= low && k <= high) return k;
  }
}

void SeedRandom(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  const uint32_t word = static_cast<uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFFu);
  state = (state & 0xFFu) | (word << 8);
}

uint32_t RandomState() { return state; }
void SetRandomState(uint32_t x) { state = x & 0xFFFFFFu; }

}  // namespace runtime
