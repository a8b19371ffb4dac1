// The two built-in HSV-indexed weight maps (32 hue x 16 saturation x 16 value
// bins, index (value bin * 16 + saturation bin) * 32 + hue bin) and their
// trilinear look-up. The effect filters also read the maps directly.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 8192> HsvWeightMap1;
extern const std::array<uint8_t, 8192> HsvWeightMap2;

// Trilinear blend of each requested map at (h, s, v); hue does not wrap.
void LookUpHsvWeights(uint8_t h, uint8_t s, uint8_t v, uint8_t* weight1, uint8_t* weight2);
