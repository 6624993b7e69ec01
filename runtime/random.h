// The one random source of the program: a 24-bit linear congruential generator.
#pragma once

#include <cstdint>

namespace runtime {

constexpr uint32_t kRandomStart = 5u << 16;

// x := (x * 0xFD43FD + 0xC39EC3) mod 2^24; returns x / 2^24, in [0, 1).
float NextRandom();

// Stores the exclusive-or of the two top 16-bit words of d's bit pattern in bits
// 8 to 23 of the state; bits 0 to 7 stay.
void SeedRandom(double d);

// A whole number in [low, high]: whole(NextRandom * scale), rounded half to even,
// drawn again until it falls within the bounds; every draw takes one number.
float DrawWhole(float scale, float low, float high);

uint32_t RandomState();
void SetRandomState(uint32_t x);

}  // namespace runtime
