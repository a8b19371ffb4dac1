// How a written run of pixels combines with the pixels an image holds: the
// transfer modes of the line writer, and the straight-alpha over composite.
#pragma once

#include <cstdint>

class LookUpTableSet;

// Modes (4-byte pixels, alpha in byte 3, except the plain copy):
//   1  colour bytes copied, alpha kept        16  alpha copied, colour kept
//   4  colour bytes set to the fill colour    64  alpha set to the fill's alpha
//   68 whole pixel set to the fill colour     51  source over destination (TccbAlphaOver)
//   85 the lookup table's run transfer        96  alpha *= source alpha / 255 where below 255
//   any other: all bytes copied (any pixel size).
// colour null means four zero bytes. Returns whether the destination
// changed as far as the mode tells: modes 1, 16, 96 and the copy report real
// changes, the others always report one. Other pixel sizes than 4 do nothing
// but for the copy.
bool TccbTransferPixels(uint8_t* dst, const uint8_t* src, int32_t count, int32_t mode, int32_t bytesPerPixel,
                        const uint8_t* colour, const LookUpTableSet* table);

// One pixel of the source laid over the destination by both alphas.
void TccbAlphaOver(uint8_t* dst, const uint8_t* src);
