// The two built-in HSV-indexed weight maps (32 hue x 16 saturation x 16 value
// bins, index (value bin * 16 + saturation bin) * 32 + hue bin) and their
// trilinear look-up. The effect filters read the maps directly: map 1 is the
// skin filter's smoothing likelihood, map 2 its colour likelihood (and the
// metal-tone prescan's skin weight).
//
// Seven rows are given data (hue bins 0 .. 31): map 1 at value bin 8 with
// saturation bins 2, 4 and 8, and at value bin 15 with saturation bin 0;
// map 2 at value bin 8 with saturation bins 4 and 8, and at value bin 15 with
// saturation bin 0. Every other entry is this project's own, made from them
// by these rules (all divisions round half up):
// - Middle profile (value bin 8): per hue bin, linear in saturation between
//   anchor rows: saturation bin 0 holds the map's bright unsaturated row,
//   then the given value-bin-8 rows at their bins, and saturation bin 15 is
//   0 throughout.
// - Bright profile (value bin 15): the same anchors, the bright unsaturated
//   row at bin 0 and the value-bin-8 rows at three quarters.
// - Value: from value bin 8 to 15 the rows move linearly from the middle to
//   the bright profile; below, map 1 fades linearly from value bin 8 to 0 at
//   value bin 0, map 2 holds the middle profile down to value bin 5 and fades
//   from there to 0 at value bin 0 (it spreads wider over value, as its rows
//   spread wider over hue).
// So both maps are 0 at value bin 0 and at saturation bin 15, and their highs
// lie at hue bins 0 .. 3 and 28 .. 31, at low to middle saturation and middle
// to high value.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 8192> HsvWeightMap1;
extern const std::array<uint8_t, 8192> HsvWeightMap2;

// Trilinear blend of each requested map at (h, s, v); hue does not wrap.
void LookUpHsvWeights(uint8_t h, uint8_t s, uint8_t v, uint8_t* weight1, uint8_t* weight2);
