// Blending of 32-bit pixels through a weight pixel and a channel mask.
// Pixel bytes from the lowest are channels 0, 1, 2 and 3 (alpha); a mask
// selects channels by its bytes (0x000000FF channel 0 ... 0xFF000000
// channel 3).
#pragma once

#include <cstdint>

// The destination with its selected channels moved toward the source. With
// a = the weight's alpha: alpha becomes ((255 - a) d + a s) / 255; channels
// 0 to 2 use w = weight's channel x a / 255 in the same formula. Divisions
// truncate.
uint32_t QonZBlendPixel(uint32_t source, uint32_t destination, uint32_t weight, uint32_t mask);
// Every destination becomes QonZBlendPixel of the three; false (nothing
// changed) for a count below 1 or a null array.
bool QonZBlendRow(const uint32_t* sources, uint32_t* destinations, const uint32_t* weights, int32_t count,
                  uint32_t mask);
// Whether blending with this weight can change a selected channel: false for
// alpha 0, true when alpha is selected, else true when a selected channel's
// weight x alpha reaches 255.
bool QonZBlendHasEffect(uint32_t weight, uint32_t mask);
